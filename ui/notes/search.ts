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

/** What one search of a list learnt: the notes it found lacking one of its words. */
interface Lacking {
  words: readonly string[];
  notes: Uint8Array;
}

interface ListState {
  fields: SearchFields[];
  // The last few searches of this list, newest first. A note that lacks a word lacks
  // every word containing it, so a query that narrows an earlier one (typing on at the
  // end of a word, adding a word) skips the notes that one already ruled out.
  recent: Lacking[];
}

/** How many searches of a list are kept to narrow from: the filter, the switcher and the assistant each get a turn. */
const RECENT_SEARCHES = 8;

// Lower-cased name and tags text per note, computed on the first search that meets the
// note so that each keystroke is substring tests only. Notes are replaced, never
// mutated, when the vault reloads, so an entry never goes stale.
const noteCache = new WeakMap<VaultNote, SearchFields>();
// The same, in list order, for each list searched: one lookup per search, not per note.
const listCache = new WeakMap<readonly VaultNote[], ListState>();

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

/**
 * The search state of a list, its fields brought up to date. A list changed in place
 * since the last search (a note replaced, added or removed) gets those entries redone
 * and forgets its earlier matches, which may no longer hold.
 */
function listState(notes: readonly VaultNote[]): ListState {
  let state = listCache.get(notes);
  if (state === undefined) listCache.set(notes, (state = { fields: [], recent: [] }));
  const fields = state.fields;
  let changed = fields.length !== notes.length;
  for (let n = 0; n < notes.length; n++) {
    const f = fields[n];
    if (f === undefined || f.note !== notes[n]) {
      fields[n] = noteFields(notes[n]);
      changed = true;
    }
  }
  if (changed) {
    fields.length = notes.length;
    state.recent = [];
  }
  return state;
}

/** The words of a query: trimmed, lower-cased, split at runs of white space. */
export function queryWords(query: string): string[] {
  const q = lower(query.trim());
  return q === "" ? [] : q.split(/\s+/);
}

/**
 * Whether every note holding all of `words` also holds all of `earlier`: true when each
 * earlier word lies inside one of the new words, since a text that contains the longer
 * word contains the shorter one in the same place (name, tags or body).
 */
export function narrows(earlier: readonly string[], words: readonly string[]): boolean {
  return earlier.every((e) => words.some((w) => w.includes(e)));
}

/** Points of one word in a note's name and tags. */
function nameTagPoints(word: string, f: SearchFields): number {
  let points = 0;
  if (f.name === word) points = NAME_EQUALS_POINTS;
  else if (f.name.includes(word)) points = NAME_CONTAINS_POINTS;
  if (f.tags.includes(word)) points += TAGS_POINTS;
  return points;
}

/** Hits best first: higher score, then earlier place in the list. */
interface Ranked {
  place: number;
  score: number;
}

function before(a: Ranked, b: Ranked): boolean {
  return a.score > b.score || (a.score === b.score && a.place < b.place);
}

/**
 * Ranks notes (given in load order) for a query: only notes holding every word, best
 * score first, equal scores in load order, at most MAX_HITS.
 *
 * Names and tags are short, bodies long, and a body adds at most BODY_POINTS per word.
 * So every note is scored on its name and tags first, which bounds its full score; the
 * bodies are then read in the order of those bounds (load order within one bound) and
 * the reading stops as soon as no note left can reach the last of MAX_HITS hits. The
 * result is the same as scoring every note in full.
 */
export function searchNotes(notes: readonly VaultNote[], query: string): SearchHit[] {
  const words = queryWords(query);
  if (words.length === 0) return [];
  const state = listState(notes);
  const fields = state.fields;
  const count = notes.length;
  const lacking = new Uint8Array(count);
  for (const earlier of state.recent) {
    if (!narrows(earlier.words, words)) continue;
    const known = earlier.notes;
    for (let n = 0; n < count; n++) lacking[n] |= known[n];
  }
  // The best score each note could reach: its name and tags points, plus every body.
  const bodyMost = BODY_POINTS * words.length;
  const bound = new Int32Array(count);
  const bounds = new Set<number>();
  for (let n = 0; n < count; n++) {
    if (lacking[n]) {
      bound[n] = -1;
      continue;
    }
    const f = fields[n];
    let points = bodyMost;
    for (let i = 0; i < words.length; i++) points += nameTagPoints(words[i], f);
    bound[n] = points;
    bounds.add(points);
  }
  const top: Ranked[] = [];
  const order = [...bounds].sort((a, b) => b - a);
  const tried = [...words];
  scan: for (const most of order) {
    for (let n = 0; n < count; n++) {
      if (bound[n] !== most) continue;
      if (top.length === MAX_HITS) {
        const last = top[MAX_HITS - 1];
        // Nothing from here on can rank above the last hit: later notes with this bound
        // come later in the list, and the other bounds are lower.
        if (!before({ place: n, score: most }, last)) break scan;
      }
      const f = fields[n];
      const plain = f.note.plain;
      let score = 0;
      for (let i = 0; i < tried.length; i++) {
        const word = tried[i];
        const points = nameTagPoints(word, f) + (plain.includes(word) ? BODY_POINTS : 0);
        if (points === 0) {
          // The score is a sum and one miss drops the note, so the order in which words
          // are tried changes nothing but the speed: try the word that just missed first.
          if (i > 0) tried.unshift(...tried.splice(i, 1));
          lacking[n] = 1;
          score = 0;
          break;
        }
        score += points;
      }
      if (score === 0) continue;
      const hit = { place: n, score };
      if (top.length === MAX_HITS && !before(hit, top[MAX_HITS - 1])) continue;
      let at = top.length;
      while (at > 0 && before(hit, top[at - 1])) at--;
      top.splice(at, 0, hit);
      if (top.length > MAX_HITS) top.pop();
    }
  }
  state.recent.unshift({ words, notes: lacking });
  if (state.recent.length > RECENT_SEARCHES) state.recent.length = RECENT_SEARCHES;
  return top.map(({ place, score }) => ({ note: fields[place].note, score }));
}
