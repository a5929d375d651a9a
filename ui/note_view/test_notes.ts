// Small vault fixtures for the note view's tests.
import { buildLinkIndex, indexNotes } from "../notes/note_index";
import type { LinkIndex, VaultNote } from "../notes/types";

export const VAULT = "/vault";

export function makeNotes(files: Record<string, string>): VaultNote[] {
  return indexNotes(
    Object.entries(files).map(([rel, content]) => ({
      rel_path: rel,
      abs_path: VAULT + "/" + rel,
      name: rel.slice(rel.lastIndexOf("/") + 1).replace(/\.md$/i, ""),
      content,
    })),
  );
}

export function makeVault(files: Record<string, string>): { notes: VaultNote[]; index: LinkIndex } {
  const notes = makeNotes(files);
  return { notes, index: buildLinkIndex(notes) };
}
