import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { MarkProvider } from "./kit/MarkProvider";
import { MotionProvider } from "./kit/MotionProvider";
import { SparkMark } from "./kit/SparkMark";
import { UpdateBanner } from "./shell/UpdateBanner";
import { WorkspaceApp } from "./shell/WorkspaceApp";
import "./styles.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <MotionProvider dial={2}>
      <MarkProvider component={SparkMark}>
        <WorkspaceApp updateBanner={<UpdateBanner />} />
      </MarkProvider>
    </MotionProvider>
  </StrictMode>,
);
