// Keyword search over the loaded notes, shared by the sidebar filter, the quick switcher
// and the assistant's search tool. Each query word must occur somewhere in a note; where
// it occurs sets the points (name first, then tags, then body text).
import { textForm } from "./frontmatter";
import { lower } from "./text";
import type { SearchHit, VaultNote } from "./types";

export const NAME_EQUALS_POINTS = 100;
export const NAME_CONTAINS_POINTS = 40;
export const TAGS_POINTS = 15;
export const BODY_POINTS = 5;
export const MAX_HITS = 50;

interface SearchFields {
  note: VaultNote;
  name: string;
  tags: string;
}

// Lower-cased name and tags text per note, computed on the first search that meets the
// note so that each keystroke is substring tests only. Notes are replaced, never
// mutated, when the vault reloads, so an entry never goes stale.
const noteCache = new WeakMap<VaultNote, SearchFields>();
// The same, in list order, for each list searched: one lookup per search, not per note.
const listCache = new WeakMap<readonly VaultNote[], SearchFields[]>();

function noteFields(note: VaultNote): SearchFields {
  let f = noteCache.get(note);
  if (f === undefined) {
    const tags = note.frontmatter.tags;
    const tagsText = Array.isArray(tags) ? tags.map((t) => (t === null ? "" : textForm(t))).join(" ") : "";
    f = { note, name: lower(note.name), tags: lower(tagsText) };
    noteCache.set(note, f);
  }
  return f;
}

function listFields(notes: readonly VaultNote[]): SearchFields[] {
  let list = listCache.get(notes);
  if (list === undefined) listCache.set(notes, (list = []));
  return list;
}

/** The words of a query: trimmed, lower-cased, split at runs of white space. */
export function queryWords(query: string): string[] {
  const q = lower(query.trim());
  return q === "" ? [] : q.split(/\s+/);
}

/** Points of one word against one note; 0 means the word is not in the note. */
function wordPoints(word: string, f: SearchFields, plain: string): number {
  let points = 0;
  if (f.name === word) points = NAME_EQUALS_POINTS;
  else if (f.name.includes(word)) points = NAME_CONTAINS_POINTS;
  if (f.tags.includes(word)) points += TAGS_POINTS;
  if (plain.includes(word)) points += BODY_POINTS;
  return points;
}

/**
 * Ranks notes (given in load order) for a query: only notes holding every word, best
 * score first, equal scores in load order, at most MAX_HITS.
 */
export function searchNotes(notes: readonly VaultNote[], query: string): SearchHit[] {
  const words = queryWords(query);
  if (words.length === 0) return [];
  // Kept notes by score, each bucket in load order: reading the buckets from the highest
  // score gives the stable order without sorting every hit.
  const byScore = new Map<number, VaultNote[]>();
  const fields = listFields(notes);
  for (let n = 0; n < notes.length; n++) {
    const note = notes[n];
    let f = fields[n];
    // A list changed in place since the last search gets its entries redone.
    if (f === undefined || f.note !== note) f = fields[n] = noteFields(note);
    let score = 0;
    for (let i = 0; i < words.length; i++) {
      const points = wordPoints(words[i], f, note.plain);
      if (points === 0) {
        // The score is a sum and one miss drops the note, so the order in which words
        // are tried changes nothing but the speed: try the word that just missed first.
        if (i > 0) words.unshift(...words.splice(i, 1));
        score = 0;
        break;
      }
      score += points;
    }
    if (score === 0) continue;
    const bucket = byScore.get(score);
    if (bucket === undefined) byScore.set(score, [note]);
    else bucket.push(note);
  }
  const hits: SearchHit[] = [];
  for (const score of [...byScore.keys()].sort((a, b) => b - a)) {
    for (const note of byScore.get(score)!) {
      if (hits.length === MAX_HITS) return hits;
      hits.push({ note, score });
    }
  }
  return hits;
}
