// Small vault fixtures for the assistant's tests: notes in the order given (load order).
import { indexNotes } from "../notes/note_index";
import type { VaultNote } from "../notes/types";

export const VAULT = "/vault";

export function makeNotes(files: readonly (readonly [string, string])[]): VaultNote[] {
  return indexNotes(
    files.map(([rel, content]) => ({
      rel_path: rel,
      abs_path: VAULT + "/" + rel,
      name: rel.slice(rel.lastIndexOf("/") + 1).replace(/\.md$/i, ""),
      content,
    })),
  );
}
