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
  name: string;
  tags: string;
}

// Lower-cased name and tags text per note, computed on the first search that meets the
// note so that each keystroke is substring tests only. Notes are replaced, never
// mutated, when the vault reloads, so an entry never goes stale.
const fieldsCache = new WeakMap<VaultNote, SearchFields>();

function searchFields(note: VaultNote): SearchFields {
  let f = fieldsCache.get(note);
  if (f === undefined) {
    const tags = note.frontmatter.tags;
    const tagsText = Array.isArray(tags) ? tags.map((t) => (t === null ? "" : textForm(t))).join(" ") : "";
    f = { name: lower(note.name), tags: lower(tagsText) };
    fieldsCache.set(note, f);
  }
  return f;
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
  const hits: SearchHit[] = [];
  for (const note of notes) {
    const f = searchFields(note);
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
    if (score > 0) hits.push({ note, score });
  }
  // Array.prototype.sort is stable: equal scores keep load order.
  hits.sort((a, b) => b.score - a.score);
  return hits.length > MAX_HITS ? hits.slice(0, MAX_HITS) : hits;
}
