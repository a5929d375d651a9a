// Keeping the note list up to date without reading the whole vault again: a listing of
// the vault (paths, names and stamps, no texts) tells which notes changed since the
// last load; only those are read and indexed, the others keep their VaultNote (and so
// the work cached on it, such as its wiki links). A listing also gives the notes' names
// and paths before any text is read: enough for the folder tree, link resolution and
// the default note while the full load runs.
import type { Note, NoteEntry } from "../bridge/types";
import { compareLoadOrder, indexesOf, rememberIndexes, updateIndexes } from "./incremental_index";
import { indexNotes, vaultNote } from "./note_index";
import { lower } from "./text";
import type { VaultNote } from "./types";

/**
 * A change set reading more notes than this (a `git pull`, a bulk copy) is loaded
 * whole instead: one streamed list beats thousands of single reads.
 */
export const FULL_RELOAD_ABOVE = 500;

/** A listed note whose text has not been read yet: name and paths only. */
export function stubNote(entry: NoteEntry): VaultNote {
  return vaultNote({
    rel_path: entry.rel_path,
    abs_path: entry.abs_path,
    name: entry.name,
    content: "",
    frontmatter: {},
    body: "",
    key: lower(entry.name),
  });
}

/** The stamp of each listed note, by `abs_path`. */
export function stampsOf(listing: readonly NoteEntry[]): Map<string, string> {
  return new Map(listing.map((e) => [e.abs_path, e.stamp]));
}

export interface ReloadPlan {
  /** Listed notes to read: new ones, and those whose stamp differs from the known one. */
  read: NoteEntry[];
  /** Loaded notes that the listing no longer has. */
  removed: number;
  /** Too many to read one by one: load the whole list instead. */
  full: boolean;
}

/** Compares a fresh listing with what is loaded and the stamps it was read at. */
export function planReload(
  listing: readonly NoteEntry[],
  stamps: ReadonlyMap<string, string>,
  loaded: ReadonlyMap<string, VaultNote>,
): ReloadPlan {
  const read: NoteEntry[] = [];
  const listed = new Set<string>();
  for (const e of listing) {
    listed.add(e.abs_path);
    if (!loaded.has(e.abs_path) || stamps.get(e.abs_path) !== e.stamp) read.push(e);
  }
  let removed = 0;
  for (const path of loaded.keys()) if (!listed.has(path)) removed += 1;
  return { read, removed, full: read.length > FULL_RELOAD_ABOVE };
}

/**
 * The note list after a reload, in the listing's order (which is load order): the notes
 * just read, and the loaded ones for everything else.
 */
export function applyReload(
  listing: readonly NoteEntry[],
  loaded: ReadonlyMap<string, VaultNote>,
  fresh: ReadonlyMap<string, VaultNote>,
): VaultNote[] {
  const out: VaultNote[] = [];
  for (const e of listing) {
    const note = fresh.get(e.abs_path) ?? loaded.get(e.abs_path);
    if (note !== undefined) out.push(note);
  }
  return out;
}

/** Indexes notes read one by one, keyed by `abs_path`. */
export function indexFresh(read: readonly Note[]): Map<string, VaultNote> {
  return new Map(indexNotes(read).map((n) => [n.abs_path, n]));
}

/** The notes by `abs_path`. */
export function byAbsPath(notes: readonly VaultNote[]): Map<string, VaultNote> {
  return new Map(notes.map((n) => [n.abs_path, n]));
}

// Whether a list in load order has another note whose path differs from this one's in case only.
function hasCaseTwin(notes: readonly VaultNote[], note: VaultNote): boolean {
  let lo = 0;
  let hi = notes.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (compareLoadOrder(notes[mid].rel_path, note.rel_path) < 0) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < notes.length && compareLoadOrder(notes[i].rel_path, note.rel_path) === 0; i++)
    if (notes[i].abs_path !== note.abs_path) return true;
  return false;
}

/**
 * Puts a new note into a list in load order. False, with the list unchanged, when another
 * note has the same path but for case: the backend orders those as the folder lists
 * them, which only a listing tells.
 */
export function insertInLoadOrder(notes: VaultNote[], note: VaultNote): boolean {
  let lo = 0;
  let hi = notes.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const c = compareLoadOrder(notes[mid].rel_path, note.rel_path);
    if (c === 0) return false;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  notes.splice(lo, 0, note);
  return true;
}

/**
 * The note list after the notes in `fresh` were read again or found new, and the paths
 * in `gone` (notes, or folders of notes) left: unchanged notes keep their records and
 * their places, new ones go in load order. The indexes of the new list are worked out
 * from those of `before` for the changed notes alone. Null when a new note's place in
 * load order cannot be told without a listing.
 */
export function applyChangeSet(
  before: readonly VaultNote[],
  byPath: Pick<ReadonlyMap<string, VaultNote>, "get" | "has">,
  fresh: readonly VaultNote[],
  gone: readonly string[],
): { notes: VaultNote[]; removed: VaultNote[]; added: VaultNote[] } | null {
  const removed = new Set<VaultNote>();
  for (const path of gone) {
    const exact = byPath.get(path);
    if (exact !== undefined) removed.add(exact);
    const below = path + "/";
    for (const n of before) if (n.abs_path.startsWith(below)) removed.add(n);
  }
  const replaced = new Map<VaultNote, VaultNote>();
  for (const n of fresh) {
    const old = byPath.get(n.abs_path);
    if (old === undefined) continue;
    // Rewritten, its place among notes named alike but for case may have moved.
    if (hasCaseTwin(before, n)) return null;
    removed.add(old);
    replaced.set(old, n);
  }
  let notes: VaultNote[];
  if (replaced.size === removed.size && replaced.size === fresh.length) {
    notes = before.map((n) => replaced.get(n) ?? n);
  } else {
    notes = before.filter((n) => !removed.has(n) || replaced.has(n)).map((n) => replaced.get(n) ?? n);
    for (const n of fresh) if (!byPath.has(n.abs_path) && !insertInLoadOrder(notes, n)) return null;
  }
  const out = { notes, removed: [...removed], added: [...fresh] };
  if (out.removed.length > 0 || out.added.length > 0)
    rememberIndexes(notes, updateIndexes(indexesOf(before), notes, out.removed, out.added));
  return out;
}
