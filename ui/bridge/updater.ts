// The shell's update component and process control, beside the command table:
// `update_check`, `update_download_and_install` (progress as the backend event
// "update-progress"), `update_close`, `restart` and `app_info`.

import { listen, shellService } from "./invoke";

// What a check gives when a newer release exists for this platform.
export interface UpdateHandleData {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data: Record<string, never> };

export interface AppInfo {
  name: string;
  version: string;
  // Changes whenever the program starts again.
  instance: string;
}

interface ProgressPayload {
  rid: number;
  event: DownloadEvent["event"];
  data?: Record<string, unknown>;
}

function isProgress(payload: unknown): payload is ProgressPayload {
  return (
    typeof payload === "object" &&
    payload !== null &&
    typeof (payload as ProgressPayload).rid === "number" &&
    typeof (payload as ProgressPayload).event === "string"
  );
}

export const updaterApi = {
  check: () => shellService<UpdateHandleData | null>("update_check"),

  // Downloads, verifies and installs the release of the handle `rid`, reporting the
  // download's events in order; resolves once the new version is in place.
  async downloadAndInstall(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void> {
    const stop = await listen("update-progress", (payload) => {
      if (!isProgress(payload) || payload.rid !== rid) return;
      onEvent({ event: payload.event, data: payload.data ?? {} } as DownloadEvent);
    });
    try {
      await shellService<null>("update_download_and_install", { rid });
    } finally {
      stop();
    }
  },

  close: (rid: number) => shellService<null>("update_close", { rid }),
};

// Ends the application and starts it again (in browser mode the page reloads once the
// new process answers).
export const restartApp = () => shellService<null>("restart");

export const appInfo = () => shellService<AppInfo>("app_info");
