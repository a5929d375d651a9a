// The sync controller: the interface's side of git sync. It keeps the sync state of
// the active vault up to date from the repository status, runs a sync with review
// proposal, and flips the automatic/manual mode. It owns no state itself: the shell
// lends it a view of its state and two setters (`SyncHost`), so every change goes
// through the shell's reducer and is applied to the latest state.

import { commandApi } from "../bridge/commands";
import { errorText } from "../bridge/invoke";
import type { GitStatus, SyncResult } from "../bridge/types";
import type { SyncHost, SyncMode, SyncPort, SyncState } from "./sync_seam";

/** The commit message of a sync started without one. */
export const DEFAULT_SYNC_MESSAGE = "Update from Orvo Quirn";

/** The backend calls the controller makes; `commandApi` in the app, a fake in tests. */
export interface SyncApi {
  gitStatus(path: string): Promise<GitStatus>;
  gitSync(path: string, message: string, push: boolean): Promise<SyncResult>;
  setSyncMode(mode: SyncMode): Promise<unknown>;
}

/** A status answer folded into the state; dropped while a sync is running. */
export function stateAfterStatus(state: SyncState, status: GitStatus): SyncState {
  if (state.phase === "syncing") return state;
  return { phase: "idle", ahead: status.ahead, dirty: status.dirty, message: state.message };
}

/** A failed sync keeps the counts of the last status and carries the error text. */
export function stateAfterSyncError(state: SyncState, err: unknown): SyncState {
  return { ...state, phase: "error", message: errorText(err) };
}

export function createSyncController(host: SyncHost, api: SyncApi = commandApi): SyncPort {
  const refreshStatus = async (path: string) => {
    let status: GitStatus;
    try {
      status = await api.gitStatus(path);
    } catch {
      return; // a failed refresh changes nothing and shows nothing
    }
    host.setState((state) => stateAfterStatus(state, status));
  };

  const startSync = async (push: boolean, message: string) => {
    const { activeVault, gitVaults } = host.current();
    if (activeVault === null || !gitVaults.has(activeVault)) return;
    const path = activeVault; // the vault active when the sync started
    host.setState((state) => ({ ...state, phase: "syncing" }));
    let result: SyncResult;
    try {
      result = await api.gitSync(path, message === "" ? DEFAULT_SYNC_MESSAGE : message, push);
    } catch (err) {
      host.setState((state) => stateAfterSyncError(state, err));
      return;
    }
    host.setState(() => ({ phase: "ok", ahead: 0, dirty: false, message: result.message }));
    await refreshStatus(path);
  };

  const toggleSyncMode = async () => {
    const next: SyncMode = host.current().mode === "auto" ? "manual" : "auto";
    host.setMode(next);
    // The new mode holds for this run even when it cannot be stored.
    await api.setSyncMode(next).catch(() => {});
  };

  return { refreshStatus, startSync, toggleSyncMode };
}
