// Backlinks of a freshly loaded list worked out from numbers rather than link texts.
// Resolving every wiki link of a large vault (hundreds of thousands of texts, each
// hashed to be looked up) is the costliest step of building the backlinks; the index
// workers do it for their own parts, against the listing the load started from (whose
// names and paths, in load order, are those of the notes loaded), and hand back each
// note's targets as places in that listing. The window then only files numbers, in the
// listing's name order, which another worker sorts while the parts load. The result
// equals buildBacklinks (see note_index.ts).
import { resolveLink, withoutMd } from "./note_index";
import { compareLocale, lower } from "./text";
import type { VaultNote } from "./types";

/**
 * `text` as a string of its own. A link text cut from a body can be a view into it, which
 * keeps the whole body alive: the worker keeps link texts for the length of a load, while
 * the bodies have long gone to the window. Over the 50,000-note bench vault, the distinct
 * link texts of every note held 66 MB of bodies that way, against 12 MB copied out.
 */
export function detached(text: string): string {
  return JSON.parse(JSON.stringify(text)) as string;
}

/** What the listing says of a note: enough to resolve links to it. */
export interface ListedName {
  rel_path: string;
  name: string;
}

/**
 * A listing's paths and names as they cross to a worker: each list one string, joined
 * by NUL, which no path or file name holds. Ten thousand small records cost the window
 * several milliseconds each time they are copied, one for every worker, at the moment
 * the workers' loads start; two strings cost next to nothing.
 */
export interface PackedNames {
  count: number;
  relPaths: string;
  names: string;
}

const SEPARATOR = "\0";

export function packNames(listing: readonly ListedName[]): PackedNames {
  return {
    count: listing.length,
    relPaths: listing.map((e) => e.rel_path).join(SEPARATOR),
    names: listing.map((e) => e.name).join(SEPARATOR),
  };
}

/** The listing again; null when it does not split back into `count` entries (a NUL in some name). */
export function unpackNames({ count, relPaths, names }: PackedNames): ListedName[] | null {
  if (count === 0) return [];
  const paths = relPaths.split(SEPARATOR);
  const named = names.split(SEPARATOR);
  if (paths.length !== count || named.length !== count) return null;
  return paths.map((rel_path, i) => ({ rel_path, name: named[i] }));
}

/** A note of a part as the worker holds it: where it is, and its link texts. */
export interface LinkingNote extends ListedName {
  links: readonly string[];
}

/**
 * The notes of one part as places in the listing: the part is the listing's stretch
 * from place `first` on (-1 for an empty part, which can stand anywhere); the notes
 * that its note `i` links to are `to[from[i]..from[i+1])`, each once, in order of
 * first appearance, the note itself left out.
 */
export interface PartTargets {
  first: number;
  from: Int32Array;
  to: Int32Array;
}

/**
 * Resolves the links of one part's notes, handed over in load order as they arrive,
 * to places in the listing; gives up (null) as soon as the part is not a stretch of it
 * (the vault changed between the listing and the load).
 */
export class PartResolver {
  private readonly index = new Map<string, number>();
  private readonly placeOf = new Map<string, number>();
  private readonly seen: Int32Array;
  private first = -1;
  private count = 0;
  private from: number[] = [0];
  private to = new Int32Array(1024);
  private n = 0;
  private broken = false;

  constructor(private readonly listing: readonly ListedName[]) {
    // The link index of the listing, by place: as buildLinkIndex builds it over notes.
    for (let i = 0; i < listing.length; i++) {
      this.index.set(lower(listing[i].name), i);
      this.index.set(lower(withoutMd(listing[i].rel_path)), i);
    }
    this.seen = new Int32Array(listing.length).fill(-1);
  }

  add(note: LinkingNote): void {
    if (this.broken) return;
    const i = this.count++;
    if (i === 0) this.first = this.listing.findIndex((e) => e.rel_path === note.rel_path);
    const self = this.first + i;
    const listed = this.first < 0 ? undefined : this.listing[self];
    if (listed === undefined || listed.rel_path !== note.rel_path || listed.name !== note.name) {
      this.broken = true;
      return;
    }
    for (const text of note.links) {
      let place = this.placeOf.get(text);
      if (place === undefined) this.placeOf.set(detached(text), (place = resolveLink(this.index, text) ?? -1));
      if (place < 0 || place === self || this.seen[place] === i) continue;
      this.seen[place] = i;
      if (this.n === this.to.length) {
        const grown = new Int32Array(2 * this.n);
        grown.set(this.to);
        this.to = grown;
      }
      this.to[this.n++] = place;
    }
    this.from.push(this.n);
  }

  result(): PartTargets | null {
    if (this.broken) return null;
    return { first: this.first, from: Int32Array.from(this.from), to: this.to.slice(0, this.n) };
  }
}

/** The listing places each note of `part` links to, or null when the part is not a stretch of the listing. */
export function partTargets(listing: readonly ListedName[], part: readonly LinkingNote[]): PartTargets | null {
  const resolver = new PartResolver(listing);
  for (const note of part) resolver.add(note);
  return resolver.result();
}

/** Places into `names` in locale order of the names, equal names in place order. */
export function nameOrder(names: readonly string[]): Int32Array {
  // Array.prototype.sort is stable: equal names keep their order.
  const order = names.map((_, i) => i).sort((a, b) => compareLocale(names[a], names[b]));
  return Int32Array.from(order);
}

/**
 * Whether `order` lists the names in locale order, equal names in list order: an order
 * made in a worker, whose collation this checks against the window's.
 */
export function inNameOrder(listed: readonly { name: string }[], order: Int32Array): boolean {
  if (order.length !== listed.length) return false;
  for (let k = 1; k < order.length; k++) {
    const c = compareLocale(listed[order[k - 1]].name, listed[order[k]].name);
    if (c > 0 || (c === 0 && order[k - 1] > order[k])) return false;
  }
  return true;
}

/**
 * The backlinks of `notes` (the listing's notes, in its order) from each note's targets
 * (`to[from[i]..from[i+1])`, places into `notes`) and the notes' name order: the
 * linking notes of each list in name order, as buildBacklinks gives them.
 */
export function backlinksFromTargets(
  notes: readonly VaultNote[],
  byName: Int32Array,
  from: Int32Array,
  to: Int32Array,
): ReadonlyMap<string, VaultNote[]> {
  return new TargetBacklinks(notes, byName, from, to);
}

/** Lookups by a path that scan the list before a map of every path is made. */
const SCANS_BEFORE_MAP = 16;

/**
 * Backlinks filed as numbers: the linkers of note `t` are `linkers[start[t]..start[t+1])`,
 * in name order. A note's list is made the first time it is asked for, and then kept:
 * a large vault's window asks for a few lists, not for every one, and making them all
 * (each a list of notes, filed under its note's path) cost the window a few hundred
 * milliseconds at 50,000 notes just as its index became ready.
 */
class TargetBacklinks implements ReadonlyMap<string, VaultNote[]> {
  readonly size: number;
  private readonly start: Int32Array;
  private readonly linkers: Int32Array;
  private readonly made = new Map<number, VaultNote[]>();
  private placeOf: Map<string, number> | null = null;
  private scans = 0;

  constructor(
    private readonly notes: readonly VaultNote[],
    byName: Int32Array,
    from: Int32Array,
    to: Int32Array,
  ) {
    const n = notes.length;
    const start = new Int32Array(n + 1);
    for (let k = 0; k < to.length; k++) start[to[k] + 1]++;
    let size = 0;
    for (let t = 0; t < n; t++) {
      if (start[t + 1] > 0) size++;
      start[t + 1] += start[t];
    }
    // Filed with the linkers in name order, each list comes out in that order.
    const at = start.slice(0, n);
    const linkers = new Int32Array(to.length);
    for (let k = 0; k < byName.length; k++) {
      const linker = byName[k];
      for (let t = from[linker]; t < from[linker + 1]; t++) linkers[at[to[t]]++] = linker;
    }
    this.start = start;
    this.linkers = linkers;
    this.size = size;
  }

  private listOf(t: number): VaultNote[] {
    let list = this.made.get(t);
    if (list === undefined) {
      list = [];
      for (let k = this.start[t]; k < this.start[t + 1]; k++) list.push(this.notes[this.linkers[k]]);
      this.made.set(t, list);
    }
    return list;
  }

  private place(path: string): number {
    if (this.placeOf === null && this.scans++ < SCANS_BEFORE_MAP) {
      // From the end: a later note of the same path is the one filed, as in a map.
      for (let t = this.notes.length - 1; t >= 0; t--) if (this.notes[t].abs_path === path) return t;
      return -1;
    }
    if (this.placeOf === null) {
      this.placeOf = new Map();
      for (let t = 0; t < this.notes.length; t++) this.placeOf.set(this.notes[t].abs_path, t);
    }
    return this.placeOf.get(path) ?? -1;
  }

  get(path: string): VaultNote[] | undefined {
    const t = this.place(path);
    return t < 0 || this.start[t + 1] === this.start[t] ? undefined : this.listOf(t);
  }

  has(path: string): boolean {
    const t = this.place(path);
    return t >= 0 && this.start[t + 1] > this.start[t];
  }

  *entries(): MapIterator<[string, VaultNote[]]> {
    for (let t = 0; t < this.notes.length; t++) if (this.start[t + 1] > this.start[t]) yield [this.notes[t].abs_path, this.listOf(t)];
  }

  *keys(): MapIterator<string> {
    for (const [k] of this.entries()) yield k;
  }

  *values(): MapIterator<VaultNote[]> {
    for (const [, v] of this.entries()) yield v;
  }

  [Symbol.iterator](): MapIterator<[string, VaultNote[]]> {
    return this.entries();
  }

  forEach(fn: (value: VaultNote[], key: string, map: ReadonlyMap<string, VaultNote[]>) => void, thisArg?: unknown): void {
    for (const [k, v] of this.entries()) fn.call(thisArg, v, k, this);
  }
}
