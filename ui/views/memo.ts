// Derived data of the views is computed once per note list: the shell hands every view
// the same array until the vault reloads, so a WeakMap keyed by that array lets a view
// be closed and opened again without parsing anything twice.
import type { VaultNote } from "../notes/types";

export type NoteList = readonly VaultNote[];

/** Wraps a pure function of the note list so that each list is computed at most once. */
export function perNoteList<R>(compute: (notes: NoteList) => R): (notes: NoteList) => R {
  const cache = new WeakMap<NoteList, R>();
  return (notes) => {
    if (cache.has(notes)) return cache.get(notes) as R;
    const result = compute(notes);
    cache.set(notes, result);
    return result;
  };
}

/** The same for a function of the note list and one text (such as today's date). */
export function perNoteListAnd<R>(compute: (notes: NoteList, key: string) => R): (notes: NoteList, key: string) => R {
  const cache = new WeakMap<NoteList, Map<string, R>>();
  return (notes, key) => {
    let byKey = cache.get(notes);
    if (byKey === undefined) cache.set(notes, (byKey = new Map()));
    if (byKey.has(key)) return byKey.get(key) as R;
    const result = compute(notes, key);
    byKey.set(key, result);
    return result;
  };
}

/** A front-matter value that counts as absent: missing, null, an empty text or list, 0 or false. */
export function isBlankValue(value: unknown): boolean {
  if (value === undefined || value === null || value === 0 || value === false || value === "") return true;
  return Array.isArray(value) && value.length === 0;
}
