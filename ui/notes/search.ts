// Keyword search over the loaded notes, shared by the sidebar filter, the quick switcher
// and the assistant's search tool. Each query word must occur somewhere in a note; where
// it occurs sets the points (name first, then tags, then body text).
import { textForm } from "./frontmatter";
import { fencedBlocks, plainText } from "./note_index";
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
  /** Whether the body holds a character whose lower case is a letter of ASCII (see bodyHolds); worked out on the first read. */
  oddCase?: boolean;
  /** The body's fenced blocks, worked out the first time a word is found in the body. */
  fences?: readonly number[];
  /** The search text, kept only for a note read by `plainOf`. */
  plain?: string;
}

/** A query word and how a body is searched for it. */
interface Word {
  text: string;
  /** Holds a character that the search text never holds: only a name or tags can match. */
  markup: boolean;
  /** For a word of ASCII with a letter: the word, any case, as a global pattern. */
  ascii: RegExp | null;
  /** A word of ASCII without letters: found as it is. */
  caseless: boolean;
  /** For any other word: the word under Unicode case folding, as a pattern. */
  folded: RegExp | null;
}

/** What one search of a list learnt: the notes it found lacking one of its words. */
interface Lacking {
  words: readonly string[];
  notes: Uint8Array;
}

/** One field of every note of a list, joined, with where each note's part starts. */
interface Joined {
  text: string;
  starts: Uint32Array;
}

interface ListState {
  fields: SearchFields[];
  /** Counts the changes to the list: a search read in steps starts again after one. */
  generation: number;
  // Every name, and every tags text, in one string each: a word is looked for in all
  // of them at once, and only the notes where it is found get name or tag points.
  names: Joined | null;
  tags: Joined | null;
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
  if (state === undefined) listCache.set(notes, (state = { fields: [], generation: 0, names: null, tags: null, recent: [] }));
  const fields = state.fields;
  let changed = fields.length !== notes.length;
  for (let n = 0; n < notes.length; n++) {
    const f = fields[n];
    if (f === undefined || f.note !== notes[n]) {
      fields[n] = noteFields(notes[n]);
      changed = true;
    }
  }
  if (changed || state.names === null) {
    fields.length = notes.length;
    state.generation += 1;
    state.recent = [];
    state.names = join(fields, (f) => f.name);
    state.tags = join(fields, (f) => f.tags);
  }
  return state;
}

// A line break between the parts: a query word never holds white space, so no match
// runs from one note's part into the next.
function join(fields: readonly SearchFields[], part: (f: SearchFields) => string): Joined {
  const starts = new Uint32Array(fields.length + 1);
  const parts: string[] = [];
  let at = 0;
  for (let n = 0; n < fields.length; n++) {
    starts[n] = at;
    const text = part(fields[n]);
    parts.push(text);
    at += text.length + 1;
  }
  starts[fields.length] = at;
  return { text: parts.join("\n"), starts };
}

/**
 * Calls `found` with the place of each note whose part holds `word`, ascending, each
 * once. The matches come in text order, so the note of each is looked for from the last
 * one on: a step at a time while it is near, else by halving what is left.
 */
function forEachHolding(joined: Joined, word: string, found: (place: number) => void): void {
  const { text, starts } = joined;
  const last = starts.length - 2;
  let lo = 0;
  for (let at = text.indexOf(word); at >= 0; at = text.indexOf(word, starts[lo + 1])) {
    // The last note whose part starts at or before the match.
    if (lo < last && starts[lo + 1] <= at) {
      let next = lo + 1;
      if (next + 8 <= last && starts[next + 8] <= at) {
        let hi = last;
        while (next < hi) {
          const mid = (next + hi + 1) >> 1;
          if (starts[mid] <= at) next = mid;
          else hi = mid - 1;
        }
      } else while (next < last && starts[next + 1] <= at) next++;
      lo = next;
    }
    found(lo);
  }
}

/**
 * Builds what searching `notes` needs ahead of its first search (every name and tags text
 * lower-cased and joined), so that the first keystroke does not wait for it: about 40 ms
 * at 50,000 notes in node, and several times that in the desktop web view.
 */
export function prepareSearch(notes: readonly VaultNote[]): void {
  listState(notes);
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

// The characters that the search text blanks, fenced blocks aside.
const MARKUP = /[#>*_`[\]()|-]/;
const NOT_ASCII = /[^\x00-\x7f]/;
const ASCII_LETTER = /[a-z]/i;
// The only characters whose lower case holds a letter of ASCII (U+0130 lower-cases to
// two characters, "i" and a combining dot; the Kelvin sign to "k").
const LOWERS_TO_ASCII = /[\u0130\u212a]/;
const PATTERN_SPECIAL = /[.*+?^${}()|[\]\\/]/g;

function prepare(text: string): Word {
  const source = text.replace(PATTERN_SPECIAL, "\\$&");
  const ascii = !NOT_ASCII.test(text);
  let folded: RegExp | null = null;
  if (!ascii) {
    try {
      folded = new RegExp(source, "iu");
    } catch {
      // A lone surrogate half: no pattern, the search text decides.
    }
  }
  const caseless = ascii && !ASCII_LETTER.test(text);
  return { text, markup: MARKUP.test(text), ascii: ascii && !caseless ? new RegExp(source, "gi") : null, caseless, folded };
}

/** The search text of a note, made once and kept: only for the few notes that need it. */
function plainOf(f: SearchFields): string {
  return (f.plain ??= plainText(f.note.body));
}

/**
 * Whether a note's search text holds a word, read from the body without making the
 * search text. The search text is the body lower-cased with its fenced blocks and
 * markup characters blanked, so:
 * - a word holding a markup character (or white space, which no word holds) is never in it;
 * - a word of ASCII is in it exactly where the body holds the word in any case (as it
 *   is, for a word without letters) outside every fenced block: lower-casing turns no
 *   other character into ASCII (but the two of LOWERS_TO_ASCII, whose bodies take the
 *   search text instead), keeps every other character's length, and a match cannot run
 *   into a block, which opens and closes with backticks that no such word holds;
 * - any other word is in it only where the body matches it under Unicode case folding,
 *   as the fold of a character and of its lower case are the same (U+0130 aside, whose
 *   lower case is two characters); the few bodies that match are checked against the
 *   search text.
 */
function bodyHolds(f: SearchFields, word: Word): boolean {
  if (word.markup) return false;
  const body = f.note.body;
  f.oddCase ??= LOWERS_TO_ASCII.test(body);
  if (!f.oddCase) {
    if (word.caseless) return outsideFences(f, (from) => body.indexOf(word.text, from));
    if (word.ascii !== null) {
      const re = word.ascii;
      const length = word.text.length;
      return outsideFences(f, (from) => {
        re.lastIndex = from;
        return re.test(body) ? re.lastIndex - length : -1;
      });
    }
    if (word.folded !== null && !word.folded.test(body)) return false;
  }
  return plainOf(f).includes(word.text);
}

/** Whether `find` (the start of the first match at or after a place, or -1) finds a match in the body outside its fenced blocks. */
function outsideFences(f: SearchFields, find: (from: number) => number): boolean {
  const body = f.note.body;
  for (let start = find(0); start >= 0; ) {
    const fences = (f.fences ??= body.includes("```") ? fencedBlocks(body) : []);
    let i = 0;
    while (i < fences.length && fences[i + 1] <= start) i += 2;
    if (i >= fences.length || start < fences[i]) return true;
    start = find(fences[i + 1]);
  }
  return false;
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
 * So the words are first looked up in all names and tags at once, which bounds every
 * note's full score; the bodies are then read in the order of those bounds (load order
 * within one bound) and the reading stops as soon as no note left can reach the last of
 * MAX_HITS hits. The result is the same as scoring every note in full; a keystroke that
 * finds enough hits reads few bodies, whatever the size of the vault.
 */
export function searchNotes(notes: readonly VaultNote[], query: string): SearchHit[] {
  return startSearch(notes, query).step()!;
}

/**
 * A search read in steps (see searchNotes), for a window that must not stop for it: a
 * query that few notes hold reads every body, a few hundred milliseconds in a vault of
 * 50,000 notes. `step` reads on until `due` says the time is up (asked every few notes)
 * and gives the hits once the search is done, null until then; after that it gives the
 * same hits again. A list changed between steps is searched again from the start.
 */
export interface SearchRun {
  step(due?: () => boolean): SearchHit[] | null;
}

/**
 * The longest a search that must not stop the window reads at a time, in milliseconds:
 * long enough that an ordinary keystroke's search is done in its first slice, short
 * enough that the window answers the next key within a frame or two.
 */
export const SEARCH_SLICE_MS = 25;

/** A `due` for SearchRun.step: the time is up `ms` milliseconds from now. */
export function dueIn(ms: number): () => boolean {
  const end = performance.now() + ms;
  return () => performance.now() >= end;
}

/** How many notes are read between two looks at the time. */
const READS_PER_LOOK = 64;

export function startSearch(notes: readonly VaultNote[], query: string): SearchRun {
  const words = queryWords(query);
  if (words.length === 0) return { step: () => [] };
  let scan = new Scan(notes, words);
  let hits: SearchHit[] | null = null;
  return {
    step(due) {
      if (hits !== null) return hits;
      if (listState(notes).generation !== scan.generation) scan = new Scan(notes, words);
      hits = scan.read(due);
      return hits;
    },
  };
}

/** One search's reading of the bodies, where it left off. */
class Scan {
  readonly generation: number;
  private readonly state: ListState;
  private readonly lacking: Uint8Array;
  private readonly nameTag: Uint32Array;
  private readonly byBound = new Map<number, number[]>();
  private readonly bounds: number[];
  private readonly bodyMost: number;
  private readonly top: Ranked[] = [];
  private readonly tried: Word[];
  /** Where the reading is: a bound's place in `bounds` and a note's in its bucket, then (past the bounds) a note of those without points. */
  private bound = 0;
  private at = 0;

  constructor(
    notes: readonly VaultNote[],
    private readonly words: readonly string[],
  ) {
    const state = (this.state = listState(notes));
    this.generation = state.generation;
    const fields = state.fields;
    const count = notes.length;
    // The notes an earlier search found lacking one of its words, when this query narrows
    // that search (the newest such one, which carries what came before it).
    const earlier = state.recent.find((e) => narrows(e.words, words));
    this.lacking = earlier === undefined ? new Uint8Array(count) : earlier.notes.slice();
    // Name and tag points, for the notes where some word is found in either.
    const nameTag = (this.nameTag = new Uint32Array(count));
    let found = 0;
    const add = (n: number, points: number) => {
      if (nameTag[n] === 0) found++;
      nameTag[n] += points;
    };
    for (const word of words) {
      forEachHolding(state.names!, word, (n) => add(n, fields[n].name === word ? NAME_EQUALS_POINTS : NAME_CONTAINS_POINTS));
      forEachHolding(state.tags!, word, (n) => add(n, TAGS_POINTS));
    }
    // The best score a note could reach is its name and tag points plus a body hit for
    // every word. Notes are read best bound first, in load order within one bound: first
    // those with name or tag points, then all the others, whose bound is the body hits only.
    this.bodyMost = BODY_POINTS * words.length;
    for (let n = 0, left = found; left > 0; n++) {
      if (nameTag[n] === 0) continue;
      left--;
      const most = nameTag[n] + this.bodyMost;
      const bucket = this.byBound.get(most);
      if (bucket === undefined) this.byBound.set(most, [n]);
      else bucket.push(n);
    }
    this.bounds = [...this.byBound.keys()].sort((a, b) => b - a);
    this.tried = words.map(prepare);
  }

  /** Whether what it has found lacking is among the list's recent searches. */
  private shared = false;

  /**
   * Reads on from where it left off; the hits once done, null when `due` stopped it
   * first. A search stopped part way shares what it has found lacking so far: a query
   * typed on before it is done narrows from that. Each note it marks there does lack a
   * word, so the marks hold while it goes on, or if it never does.
   */
  read(due?: () => boolean): SearchHit[] | null {
    const { bounds, byBound, nameTag, bodyMost } = this;
    const count = nameTag.length;
    let reads = 0;
    const stop = () => {
      if (due === undefined || ++reads % READS_PER_LOOK !== 0 || !due()) return false;
      this.share();
      return true;
    };
    scan: {
      for (; this.bound < bounds.length; this.bound++, this.at = 0) {
        const most = bounds[this.bound];
        const bucket = byBound.get(most)!;
        while (this.at < bucket.length) {
          if (!this.score(bucket[this.at], most)) break scan;
          this.at++;
          if (stop()) return null;
        }
      }
      for (; this.at < count; this.at++) {
        if (nameTag[this.at] !== 0) continue;
        if (!this.score(this.at, bodyMost)) break scan;
        if (stop()) {
          this.at++;
          return null;
        }
      }
    }
    this.share();
    const fields = this.state.fields;
    return this.top.map(({ place, score }) => ({ note: fields[place].note, score }));
  }

  private share() {
    if (this.shared) return;
    this.shared = true;
    const recent = this.state.recent;
    recent.unshift({ words: this.words, notes: this.lacking });
    if (recent.length > RECENT_SEARCHES) recent.length = RECENT_SEARCHES;
  }

  // Scores a note in full and keeps it among the best; false once nothing from this
  // note on can rank above the last of MAX_HITS hits (later notes with the same bound
  // come later in the list, and later bounds are lower).
  private score(n: number, most: number): boolean {
    const { top, lacking, tried } = this;
    if (top.length === MAX_HITS && !before({ place: n, score: most }, top[MAX_HITS - 1])) return false;
    if (lacking[n]) return true;
    const f = this.state.fields[n];
    let score = 0;
    for (let i = 0; i < tried.length; i++) {
      const word = tried[i];
      const points = nameTagPoints(word.text, f) + (bodyHolds(f, word) ? BODY_POINTS : 0);
      if (points === 0) {
        // The score is a sum and one miss drops the note, so the order in which words
        // are tried changes nothing but the speed: try the word that just missed first.
        if (i > 0) tried.unshift(...tried.splice(i, 1));
        lacking[n] = 1;
        return true;
      }
      score += points;
    }
    const hit = { place: n, score };
    if (top.length === MAX_HITS && !before(hit, top[MAX_HITS - 1])) return true;
    let at = top.length;
    while (at > 0 && before(hit, top[at - 1])) at--;
    top.splice(at, 0, hit);
    if (top.length > MAX_HITS) top.pop();
    return true;
  }
}
