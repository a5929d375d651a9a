// One typed wrapper per backend command, with the command's exact argument keys.
// Every backend call of the interface goes through `commandApi`; it holds no state.
// Wrap only commands the backend's table has: command_table.test.ts checks the names
// and argument keys against the built program's `--list-commands`.

import { BridgeError, invoke, noteListRequest } from "./invoke";
import { fetchListingLines, fetchNoteLines, type ListingSplit, type NoteListRequest } from "./note_lines";
import type { LocalModel, GitStatus, Note, NoteEntry, OpeningEntry, Settings, SyncResult, VaultChanges } from "./types";

export type SyncMode = "auto" | "manual";

export const commandApi = {
  getSettings: () => invoke<Settings>("get_settings"),
  addVault: (name: string, path: string) => invoke<Settings>("add_vault", { name, path }),
  setActiveVault: (path: string) => invoke<Settings>("set_active_vault", { path }),
  removeVault: (path: string) => invoke<Settings>("remove_vault", { path }),
  isGitRepo: (path: string) => invoke<boolean>("is_git_repo", { path }),
  setSyncMode: (mode: SyncMode) => invoke<Settings>("set_sync_mode", { mode }),
  gitStatus: (path: string) => invoke<GitStatus>("git_status", { path }),
  gitSync: (path: string, message: string, push: boolean) =>
    invoke<SyncResult>("git_sync", { path, message, push }),
  loadVault: (vaultPath: string) => invoke<Note[]>("load_vault", { vaultPath }),
  openingNote: (vaultPath: string, links: string) =>
    invoke<OpeningEntry | null>("opening_note", { vaultPath, links }),
  listNotes: (vaultPath: string) => invoke<NoteEntry[]>("list_notes", { vaultPath }),
  vaultChanges: (vaultPath: string, since: string) =>
    invoke<VaultChanges>("vault_changes", { vaultPath, since }),
  readNote: (absPath: string) => invoke<string>("read_note", { absPath }),
  writeNote: (absPath: string, content: string) => invoke<null>("write_note", { absPath, content }),
  readAsset: (vaultPath: string, target: string) => invoke<string>("read_asset", { vaultPath, target }),
  startWatch: (vaultPath: string) => invoke<null>("start_watch", { vaultPath }),
  resolveLocalModel: (model: string) => invoke<LocalModel>("resolve_local_model", { model }),

  // The AI gateway key in the operating system's credential store ("" when none).
  // Use `gatewayKeyStore` (storage.ts), which trims and migrates, rather than these.
  getGatewayKey: () => invoke<string>("get_gateway_key"),
  setGatewayKey: (key: string) => invoke<null>("set_gateway_key", { key }),
  deleteGatewayKey: () => invoke<null>("delete_gateway_key"),
};

// A streamed list collected whole, or the command's one reply where the transport
// has no route for the stream; a failure rejects with the backend's text.
async function collected<T>(
  fetchLines: (request: NoteListRequest, onRecord: (record: T) => void) => Promise<number>,
  whole: () => Promise<T[]>,
): Promise<T[]> {
  const request = await noteListRequest();
  if (request === null) return whole();
  const records: T[] = [];
  try {
    await fetchLines(request, (record) => records.push(record));
  } catch (e) {
    throw new BridgeError(e instanceof Error ? e.message : String(e));
  }
  return records;
}

/**
 * The same listing as `commandApi.listNotes`, streamed where the transport can; there
 * `split` has where to cut the list into parts as soon as the vault has been listed.
 */
export function listNotesStreamed(vaultPath: string, split?: ListingSplit): Promise<NoteEntry[]> {
  return collected(
    (request, on) => fetchListingLines(request, vaultPath, on, undefined, split),
    () => commandApi.listNotes(vaultPath),
  );
}

/** The same list as `commandApi.loadVault`, streamed where the transport can (no single reply holding every note). */
export function loadVaultStreamed(vaultPath: string): Promise<Note[]> {
  return collected((request, on) => fetchNoteLines(request, vaultPath, on), () => commandApi.loadVault(vaultPath));
}
