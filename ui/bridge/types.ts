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
