// Records that cross the bridge, as the interface reads them.

export interface Vault {
  name: string;
  path: string;
}

export interface Settings {
  vaults: Vault[];
  active: string | null;
  sync_mode: string | null;
}

export interface Note {
  rel_path: string;
  abs_path: string;
  name: string;
  content: string;
}

/**
 * A note as the listing reports it, without its text: `size` in bytes and a `stamp`
 * that changes whenever the file is rewritten.
 */
export interface NoteEntry {
  rel_path: string;
  abs_path: string;
  name: string;
  size: number;
  stamp: string;
}

/** The note a vault opens on (`opening_note`), and whether the vault's note list will load in parts. */
export interface OpeningEntry extends NoteEntry {
  in_parts: boolean;
}

/** What changed since an earlier answer, from the vault watch's log (`vault_changes`). */
export interface VaultChanges {
  /** The log's number now: pass it back as `since` next time. */
  seq: string;
  /** False when the log cannot tell (no watch, an overflow, a dropped entry): list the vault. */
  complete: boolean;
  /** Notes changed or added, as `list_notes` gives them. */
  notes: NoteEntry[];
  /** Paths with nothing listable any more: no note at them or below them as folders. */
  gone: string[];
}

export interface GitStatus {
  dirty: boolean;
  ahead: number;
  behind: number;
  has_upstream: boolean;
}

export interface SyncResult {
  committed: boolean;
  pushed: boolean;
  message: string;
}

export interface LocalModel {
  present: boolean;
  source: string;
  path: string;
}
