// Where the workspace hands its sync moments to the sync controller.
//
// The shell holds the sync mode and the sync state; the controller runs the git
// operations. `syncCallFor` decides, for each moment, which operation the shell
// starts; a `SyncPort` carries it out. Until a controller is plugged in, the shell
// uses `idleSyncPort`, which starts nothing.

export type SyncMode = "auto" | "manual";

export interface SyncState {
  phase: "idle" | "syncing" | "ok" | "error";
  ahead: number;
  dirty: boolean;
  message?: string;
}

export const INITIAL_SYNC_STATE: SyncState = { phase: "idle", ahead: 0, dirty: false };

export const MANUAL_SYNC_MESSAGE = "Manual sync from Orvo Quirn";

/** The stored mode: exactly "manual" means manual, anything else automatic. */
export function syncModeFromSettings(stored: unknown): SyncMode {
  return stored === "manual" ? "manual" : "auto";
}

export type SyncMoment =
  /** The active vault or the set of git vaults changed. */
  | { kind: "vault-changed" }
  /** The sync bar's Sync button. */
  | { kind: "sync-pressed" }
  /** A note was written, the vault reloaded and the editor closed. */
  | { kind: "note-saved"; noteName: string };

export type SyncCall =
  | { op: "refresh"; path: string }
  | { op: "sync"; push: true; message: string };

export interface SyncContext {
  activeVault: string | null;
  gitVaults: ReadonlySet<string>;
  mode: SyncMode;
}

/** The operation a moment starts, or null. Nothing is started outside a git vault. */
export function syncCallFor(moment: SyncMoment, ctx: SyncContext): SyncCall | null {
  const path = ctx.activeVault;
  if (path === null || !ctx.gitVaults.has(path)) return null;
  switch (moment.kind) {
    case "vault-changed":
      return { op: "refresh", path };
    case "sync-pressed":
      return { op: "sync", push: true, message: MANUAL_SYNC_MESSAGE };
    case "note-saved":
      return ctx.mode === "auto"
        ? { op: "sync", push: true, message: "Edit: " + moment.noteName }
        : { op: "refresh", path };
  }
}

/** What the sync controller offers the shell. */
export interface SyncPort {
  refreshStatus(path: string): Promise<void>;
  startSync(push: boolean, message: string): Promise<void>;
  toggleSyncMode(): Promise<void>;
}

/** What the shell lends the sync controller: a view of its state and two setters. */
export interface SyncHost {
  current(): SyncContext & { state: SyncState };
  setState(update: (state: SyncState) => SyncState): void;
  setMode(mode: SyncMode): void;
}

/** Builds the controller over the shell's state; the shell calls it once. */
export type SyncControllerFactory = (host: SyncHost) => SyncPort;

/** What the sync bar is drawn from. */
export interface SyncBarProps {
  mode: SyncMode;
  state: SyncState;
  onSync: () => void;
  onToggleMode: () => void;
}

/** The port used while no sync controller is plugged in: it starts nothing. */
export const idleSyncPort: SyncPort = {
  refreshStatus: async () => {},
  startSync: async () => {},
  toggleSyncMode: async () => {},
};

/** Starts the call on the port; a sync after a save is not awaited by the caller. */
export function runSyncCall(port: SyncPort, call: SyncCall | null): Promise<void> {
  if (call === null) return Promise.resolve();
  return call.op === "refresh" ? port.refreshStatus(call.path) : port.startSync(call.push, call.message);
}
