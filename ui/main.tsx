import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { commandApi } from "./bridge/commands";
import { MarkProvider } from "./kit/MarkProvider";
import { MotionProvider } from "./kit/MotionProvider";
import { SparkMark } from "./kit/SparkMark";
import { SyncBar } from "./shell/SyncBar";
import { createSyncController } from "./shell/sync_controller";
import { UpdateBanner } from "./shell/UpdateBanner";
import { WorkspaceApp } from "./shell/WorkspaceApp";
import "./styles.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <MotionProvider dial={2}>
      <MarkProvider component={SparkMark}>
        <WorkspaceApp
          isGitRepo={commandApi.isGitRepo}
          createSyncController={createSyncController}
          SyncBar={SyncBar}
          updateBanner={<UpdateBanner />}
        />
      </MarkProvider>
    </MotionProvider>
  </StrictMode>,
);
