// Pure helpers of the catalogue views: a folder's content, the housekeeping lists and
// the tag cloud's font sizes.
import { noteTags, noteType } from "../notes/note_index";
import { compareLocale, compareNumeric } from "../notes/text";
import type { VaultNote } from "../notes/types";
import { isBlankValue, perNoteList, perNoteListAnd, type NoteList } from "./memo";

export interface FolderContents {
  subfolders: { name: string; count: number }[];
  notes: VaultNote[];
}

function computeFolder(notes: NoteList, folderPath: string): FolderContents {
  const prefix = folderPath === "" ? "" : folderPath + "/";
  const counts = new Map<string, number>();
  const own: VaultNote[] = [];
  for (const note of notes) {
    if (!note.rel_path.startsWith(prefix)) continue;
    const rest = note.rel_path.slice(prefix.length);
    const slash = rest.indexOf("/");
    if (slash < 0) own.push(note);
    else {
      const name = rest.slice(0, slash);
      counts.set(name, (counts.get(name) ?? 0) + 1);
    }
  }
  return {
    subfolders: [...counts].map(([name, count]) => ({ name, count })).sort((a, b) => compareNumeric(a.name, b.name)),
    notes: own.sort((a, b) => compareLocale(a.name, b.name)),
  };
}

/** A folder's subfolders (with the notes at any depth below each) and its own notes. */
export const folderContents: (notes: NoteList, folderPath: string) => FolderContents = perNoteListAnd(computeFolder);

/** The breadcrumbs of a folder path: each piece with the path up to and including it. */
export function folderCrumbs(folderPath: string): { name: string; path: string }[] {
  if (folderPath === "") return [];
  const pieces = folderPath.split("/");
  return pieces.map((name, i) => ({ name, path: pieces.slice(0, i + 1).join("/") }));
}

export const MAX_MISSING_FRONTMATTER = 100;

export interface Housekeeping {
  empty: VaultNote[];
  missing: VaultNote[];
}

/** A note lacks front matter when it has no `type`, no `status` or no tags. */
export function lacksFrontMatter(note: VaultNote): boolean {
  return noteType(note) === undefined || isBlankValue(note.frontmatter.status) || noteTags(note).length === 0;
}

/** Empty notes (a body of white space only) and notes lacking front matter, in load order. */
export const housekeeping: (notes: NoteList) => Housekeeping = perNoteList((notes) => ({
  empty: notes.filter((n) => n.body.trim() === ""),
  missing: notes.filter(lacksFrontMatter),
}));

/** The font size of an unselected tag pill: 11 to 15 pixels by its share of the largest count. */
export function tagFontSize(count: number, largest: number): number {
  return 11 + (largest > 0 ? (4 * count) / largest : 0);
}
