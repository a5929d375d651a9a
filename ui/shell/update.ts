// Checking for and installing a signed update through the shell's update component,
// then restarting through process control.

import { errorText } from "../bridge/invoke";
import { restartApp, updaterApi, type DownloadEvent } from "../bridge/updater";

// An update handle: what a check found, with its operations.
export interface Update {
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
  close(): Promise<void>;
}

export type InstallProgress = (received: number, total: number | null) => void;

// The newer release for this platform, or null when there is none or the check failed
// (a failure is only written to the console).
export async function checkForUpdate(): Promise<Update | null> {
  try {
    const found = await updaterApi.check();
    if (!found) return null;
    const { rid } = found;
    return {
      version: found.version,
      currentVersion: found.currentVersion,
      date: found.date,
      body: found.body,
      rawJson: found.rawJson,
      downloadAndInstall: (onEvent) => updaterApi.downloadAndInstall(rid, onEvent),
      close: async () => {
        await updaterApi.close(rid);
      },
    };
  } catch (error) {
    console.error("update check failed", errorText(error));
    return null;
  }
}

// Downloads, verifies and installs `update`, reporting (received bytes, total bytes or
// null) as the download goes, then restarts the application. Rejects with the error of
// whichever step failed.
export async function installUpdate(update: Update, progress: InstallProgress): Promise<void> {
  let received = 0;
  let total: number | null = null;
  await update.downloadAndInstall((e) => {
    switch (e.event) {
      case "Started":
        total = typeof e.data.contentLength === "number" ? e.data.contentLength : null;
        progress(received, total);
        break;
      case "Progress":
        received += e.data.chunkLength;
        progress(received, total);
        break;
      case "Finished":
        progress(total ?? received, total);
        break;
    }
  });
  await restartApp();
}
