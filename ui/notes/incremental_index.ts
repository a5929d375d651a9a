// The link index, backlinks and folder tree of a note list, kept up to date after a
// reload that changed a few notes: only the entries that touch those notes are worked
// out again, and every structure is copied on write, so the old lists stay valid for
// whatever still shows them and unchanged folders keep their identity.
import { backlinksFromTargets, inNameOrder } from "./link_targets";
import { buildBacklinks, buildLinkIndex, buildNoteTree, isHubNote, linkKey, linksOf, resolveLink, withoutMd } from "./note_index";
import { compareLocale, compareNumeric, lower } from "./text";
import { withChanges } from "./layered_map";
import { whenIdle } from "../kit/idle";
import type { LinkIndex, TreeNode, VaultNote } from "./types";

export interface NoteIndexes {
  linkIndex: LinkIndex;
  backlinks: ReadonlyMap<string, VaultNote[]>;
  tree: TreeNode[];
}

const known = new WeakMap<readonly VaultNote[], NoteIndexes>();

/**
 * What a load worked out of its list's links beforehand: the notes' places in name
 * order and, where the load could resolve them, each note's targets as places in the
 * list (`to[from[i]..from[i+1])`, each once, the note itself left out).
 */
export interface LoadLinks {
  byName: Int32Array;
  targets: { from: Int32Array; to: Int32Array } | null;
}

const loadLinks = new WeakMap<readonly VaultNote[], LoadLinks>();

/** Keeps what a load worked out of the links of `notes`, for their indexes to take. */
export function rememberLoadLinks(notes: readonly VaultNote[], links: LoadLinks): void {
  loadLinks.set(notes, links);
}

const checkedOrders = new WeakMap<readonly VaultNote[], Int32Array | null>();

/**
 * The name order a load worked out for `notes` (see LoadLinks), checked once against
 * the list as it is; null when there is none, or it no longer holds.
 */
export function loadNameOrder(notes: readonly VaultNote[]): Int32Array | null {
  let order = checkedOrders.get(notes);
  if (order === undefined) {
    const made = loadLinks.get(notes)?.byName;
    order = made !== undefined && inNameOrder(notes, made) ? made : null;
    checkedOrders.set(notes, order);
  }
  return order;
}

/** The indexes of a note list: those kept for it by a reload, or built whole. */
export function indexesOf(notes: readonly VaultNote[]): NoteIndexes {
  let found = known.get(notes);
  if (found === undefined) {
    const last = lastOfSamePaths(notes);
    const swap = last === null ? null : swapOf(last.notes, notes);
    // The earlier list is held until the window is idle: only a listing, which holds no
    // texts, is worth it; after a full reload the earlier notes would be held beside the new.
    const linkIndex =
      last !== null && swap !== null && last.indexes.linkIndex instanceof Map && last.notes.every((n) => n.content === "")
        ? new SwappedIndex(last.indexes.linkIndex, swap)
        : buildLinkIndex(notes);
    let pre = loadLinks.get(notes);
    if (pre !== undefined && pre.byName.length !== notes.length) pre = undefined; // changed in place since
    const backlinks =
      pre?.targets != null
        ? backlinksFromTargets(notes, pre.byName, pre.targets.from, pre.targets.to)
        : buildBacklinks(notes, linkIndex, pre?.byName);
    // A tree built whole is made when first read: a caller that needs only the links
    // (the pick of the note a listing opens on) leaves it to a task of its own. One taken
    // over from the earlier list is made now, so that list is not held for it.
    let tree = last !== null && swap !== null ? withNotesOf(last.indexes.tree, swap) : null;
    lastList = new WeakRef(notes);
    found = {
      linkIndex,
      backlinks,
      get tree() {
        return (tree ??= buildNoteTree(notes));
      },
    };
    known.set(notes, found);
  }
  return found;
}

// The list whose indexes were built last. A full load's list follows its listing's,
// which holds the same paths in the same order (so the same names, and the same link
// keys in the same order): its tree is that tree with the loaded notes in it, not a
// second sort of every folder (150 ms and more at 50,000 notes), and its link index that
// index looking through to the loaded notes, not a second map of every key. Held
// weakly: a closed vault's notes are not kept for it.
let lastList: WeakRef<readonly VaultNote[]> | null = null;

function lastOfSamePaths(notes: readonly VaultNote[]): { notes: readonly VaultNote[]; indexes: NoteIndexes } | null {
  const last = lastList?.deref();
  const indexes = last === undefined ? undefined : known.get(last);
  return last !== undefined && indexes !== undefined && samePaths(last, notes) ? { notes: last, indexes } : null;
}

function samePaths(a: readonly VaultNote[], b: readonly VaultNote[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i].rel_path !== b[i].rel_path || a[i].name !== b[i].name) return false;
  return true;
}

/** Each note of `from` to the note at the same place in `to`. */
function swapOf(from: readonly VaultNote[], to: readonly VaultNote[]): Map<VaultNote, VaultNote> {
  const swap = new Map<VaultNote, VaultNote>();
  for (let i = 0; i < from.length; i++) swap.set(from[i], to[i]);
  return swap;
}

/** A copy of `tree` holding, in place of each note, the note `swap` gives for it. */
function withNotesOf(tree: readonly TreeNode[], swap: ReadonlyMap<VaultNote, VaultNote>): TreeNode[] {
  const copy = (nodes: readonly TreeNode[]): TreeNode[] =>
    nodes.map((node) =>
      node.kind === "folder" ? { ...node, children: copy(node.children) } : { ...node, note: swap.get(node.note) ?? node.note },
    );
  return copy(tree);
}

/**
 * A link index of the same keys as an earlier list's, each naming the note at its
 * note's place: a lookup goes through the earlier index. Once the window is idle it is
 * made a map of its own, and the earlier list can go.
 */
class SwappedIndex implements ReadonlyMap<string, VaultNote> {
  private flat: Map<string, VaultNote> | null = null;
  readonly size: number;

  constructor(
    private base: ReadonlyMap<string, VaultNote> | null,
    private swap: ReadonlyMap<VaultNote, VaultNote> | null,
  ) {
    this.size = base!.size;
    whenIdle(() => this.flatten());
  }

  private flatten(): Map<string, VaultNote> {
    if (this.flat === null) {
      const flat = new Map<string, VaultNote>();
      for (const [key, note] of this.base!) flat.set(key, this.swap!.get(note) ?? note);
      this.flat = flat;
      this.base = null;
      this.swap = null;
    }
    return this.flat;
  }

  get(key: string): VaultNote | undefined {
    if (this.flat !== null) return this.flat.get(key);
    const note = this.base!.get(key);
    return note === undefined ? undefined : (this.swap!.get(note) ?? note);
  }

  has(key: string): boolean {
    return this.flat !== null ? this.flat.has(key) : this.base!.has(key);
  }

  entries(): MapIterator<[string, VaultNote]> {
    return this.flatten().entries();
  }

  keys(): MapIterator<string> {
    return this.flatten().keys();
  }

  values(): MapIterator<VaultNote> {
    return this.flatten().values();
  }

  [Symbol.iterator](): MapIterator<[string, VaultNote]> {
    return this.entries();
  }

  forEach(fn: (value: VaultNote, key: string, map: ReadonlyMap<string, VaultNote>) => void, thisArg?: unknown): void {
    for (const [k, v] of this.entries()) fn.call(thisArg, v, k, this);
  }
}

/** Finds notes of one list by their paths. */
export interface NoteLookup {
  byRel(relPath: string): VaultNote | undefined;
  byAbs(absPath: string): VaultNote | undefined;
}

const pathMaps = new WeakMap<readonly VaultNote[], { rel: Map<string, VaultNote>; abs: Map<string, VaultNote> }>();

/**
 * Lookups by path without a map of the whole list per reload: the link index holds
 * every note under its path less ".md", and a hit is checked against the record. A
 * miss (a case twin, a path spelled otherwise, a note not in the list) asks maps of
 * the whole list, built once per list. `vaultPath` is the folder the notes' `abs_path`s
 * start with.
 */
export function noteLookup(notes: readonly VaultNote[], linkIndex: LinkIndex, vaultPath: string | null): NoteLookup {
  const maps = () => {
    let found = pathMaps.get(notes);
    if (found === undefined) {
      found = { rel: new Map(notes.map((n) => [n.rel_path, n])), abs: new Map(notes.map((n) => [n.abs_path, n])) };
      pathMaps.set(notes, found);
    }
    return found;
  };
  const base = vaultPath === null ? null : vaultPath.replace(/\/+$/, "") + "/";
  const byRel = (rel: string): VaultNote | undefined => {
    const hit = linkIndex.get(lower(withoutMd(rel)));
    return hit !== undefined && hit.rel_path === rel ? hit : maps().rel.get(rel);
  };
  return {
    byRel,
    byAbs: (abs) => {
      if (base !== null && abs.startsWith(base)) {
        const hit = linkIndex.get(lower(withoutMd(abs.slice(base.length))));
        if (hit !== undefined && hit.abs_path === abs) return hit;
      }
      return maps().abs.get(abs);
    },
  };
}

/** Keeps `indexes` as those of `notes`. */
export function rememberIndexes(notes: readonly VaultNote[], indexes: NoteIndexes): void {
  known.set(notes, indexes);
}

function keysOf(note: VaultNote): [string, string] {
  return [note.key, lower(withoutMd(note.rel_path))];
}

/**
 * The indexes of `after`, which is `before` less the records in `removed` plus those in
 * `added` (a note read again is both: its old record removed, its new one added).
 * `prev` are the indexes of `before`.
 */
export function updateIndexes(
  prev: NoteIndexes,
  after: readonly VaultNote[],
  removed: readonly VaultNote[],
  added: readonly VaultNote[],
): NoteIndexes {
  const gone = new Set(removed);
  const newFor = new Map<VaultNote, VaultNote>(); // an old record → its new one (same path)
  const addedByPath = new Map(added.map((n) => [n.abs_path, n]));
  for (const r of removed) {
    const a = addedByPath.get(r.abs_path);
    if (a !== undefined) newFor.set(r, a);
  }
  let positions: Map<VaultNote, number> | null = null;
  const position = (n: VaultNote): number => {
    positions ??= new Map(after.map((note, i) => [note, i]));
    return positions.get(n) ?? -1;
  };

  // Link index: a key names the last note in load order that has it.
  const linkChanges = new Map<string, VaultNote | undefined>();
  const touched = new Set<string>();
  for (const n of removed) for (const k of keysOf(n)) touched.add(k);
  const addedWith = new Map<string, VaultNote[]>();
  for (const n of added) {
    for (const k of new Set(keysOf(n))) {
      touched.add(k);
      const list = addedWith.get(k);
      if (list === undefined) addedWith.set(k, [n]);
      else list.push(n);
    }
  }
  // The keys that now name a note at another path, or none, or name one where none was.
  const moved: { key: string; old: VaultNote | undefined }[] = [];
  const left = (old: VaultNote | undefined): old is VaultNote => old !== undefined && gone.has(old) && !newFor.has(old);
  // The keys whose note left: another one may hold such a key, anywhere in the list, the
  // last in load order taking it. One look over the list finds them all (a folder gone
  // as a whole leaves thousands).
  const orphaned = new Set<string>();
  for (const k of touched) if (left(prev.linkIndex.get(k))) orphaned.add(k);
  const heirs = new Map<string, VaultNote>();
  if (orphaned.size > 0)
    for (const n of after) {
      if (orphaned.has(n.key)) heirs.set(n.key, n);
      const byPath = lower(withoutMd(n.rel_path));
      if (byPath !== n.key && orphaned.has(byPath)) heirs.set(byPath, n);
    }
  for (const k of touched) {
    const old = prev.linkIndex.get(k);
    let winner: VaultNote | undefined;
    if (left(old)) winner = heirs.get(k);
    else {
      const candidates = new Set<VaultNote>(addedWith.get(k) ?? []);
      if (old !== undefined) candidates.add(newFor.get(old) ?? old);
      for (const c of candidates) if (winner === undefined || position(c) > position(winner)) winner = c;
    }
    if (winner !== old) linkChanges.set(k, winner);
    if (old?.abs_path !== winner?.abs_path) moved.push({ key: k, old });
  }
  const linkIndex = withChanges(prev.linkIndex, linkChanges);

  return {
    linkIndex,
    backlinks: updateBacklinks(prev, linkIndex, removed, added, position, relinked(prev, after, gone, added, moved)),
    tree: updateTree(prev.tree, removed, added),
  };
}

const ASCII = /^[\x00-\x7f]*$/;
const PATTERN_SYNTAX = /[\^$\\.*+?()[\]{}|/]/g;

/**
 * The notes neither removed nor added whose links may now reach other notes, since a
 * key they may link by names another note, or none, or one where there was none:
 * - for a key that named a note, that note's linkers (whatever key they linked by) and
 *   the note itself, whose links to itself no list holds;
 * - for a key that named no note, those with a link by that key, which only a look at
 *   every note's links finds. A link by an ASCII key holds the key in any case (lower
 *   case makes ASCII of no other character but the Kelvin sign, which the pattern's
 *   case folding takes for "k"), so only the links the pattern finds are looked up.
 */
function relinked(
  prev: NoteIndexes,
  after: readonly VaultNote[],
  gone: ReadonlySet<VaultNote>,
  added: readonly VaultNote[],
  moved: readonly { key: string; old: VaultNote | undefined }[],
): VaultNote[] {
  if (moved.length === 0) return [];
  const fresh = new Set(added);
  const out = new Set<VaultNote>();
  const unseen: string[] = [];
  const keep = (n: VaultNote) => {
    if (!gone.has(n) && !fresh.has(n)) out.add(n);
  };
  for (const { key, old } of moved) {
    if (old === undefined) unseen.push(key);
    else {
      for (const n of prev.backlinks.get(old.abs_path) ?? []) keep(n);
      // Its own links by the key reached itself, which no list holds.
      keep(old);
    }
  }
  if (unseen.length > 0) {
    const keys = new Set(unseen);
    const maybe = unseen.every((k) => ASCII.test(k))
      ? new RegExp(unseen.map((k) => k.replace(PATTERN_SYNTAX, "\\$&")).join("|"), "iu")
      : null;
    // A key ending in ".md" that names no note is looked up less it (see resolveLink).
    const byKey = (key: string) => keys.has(key) || (key.endsWith(".md") && keys.has(key.slice(0, -3)));
    for (const n of after) {
      if (out.has(n) || fresh.has(n)) continue;
      for (const text of linksOf(n))
        if ((maybe === null || maybe.test(text)) && byKey(linkKey(text))) {
          out.add(n);
          break;
        }
    }
  }
  return [...out];
}

/** The distinct notes a note links to, itself left out. */
function targetsOf(note: VaultNote, index: LinkIndex): Set<string> {
  const out = new Set<string>();
  for (const text of linksOf(note)) {
    const to = resolveLink(index, text);
    if (to !== undefined && to !== note) out.add(to.abs_path);
  }
  return out;
}

/**
 * The backlinks after a change: the removed notes' links taken out, the added notes' put
 * in, and the links of `relinked` (unchanged notes) resolved again where they differ.
 */
function updateBacklinks(
  prev: NoteIndexes,
  linkIndex: LinkIndex,
  removed: readonly VaultNote[],
  added: readonly VaultNote[],
  position: (n: VaultNote) => number,
  relinked: readonly VaultNote[],
): ReadonlyMap<string, VaultNote[]> {
  // The lists touched, copied on first touch.
  const changed = new Map<string, VaultNote[] | undefined>();
  const listFor = (path: string): VaultNote[] => {
    let list = changed.get(path);
    if (list === undefined) {
      list = [...(prev.backlinks.get(path) ?? [])];
      changed.set(path, list);
    }
    return list;
  };
  const takeOut = (path: string, n: VaultNote) => {
    const list = listFor(path);
    const i = list.indexOf(n);
    if (i >= 0) list.splice(i, 1);
  };
  const putIn = (path: string, n: VaultNote) => {
    const list = listFor(path);
    // By name in locale order, load order among equal names.
    let i = 0;
    while (i < list.length) {
      const c = compareLocale(list[i].name, n.name);
      if (c > 0 || (c === 0 && position(list[i]) > position(n))) break;
      i++;
    }
    list.splice(i, 0, n);
  };
  for (const r of removed) for (const path of targetsOf(r, prev.linkIndex)) takeOut(path, r);
  for (const a of added) for (const path of targetsOf(a, linkIndex)) putIn(path, a);
  for (const n of relinked) {
    const before = targetsOf(n, prev.linkIndex);
    const now = targetsOf(n, linkIndex);
    for (const path of before) if (!now.has(path)) takeOut(path, n);
    for (const path of now) if (!before.has(path)) putIn(path, n);
  }
  for (const [path, list] of changed) if (list?.length === 0) changed.set(path, undefined);
  return withChanges(prev.backlinks, changed);
}

type FolderNode = Extract<TreeNode, { kind: "folder" }>;

function treeRank(node: TreeNode): number {
  if (node.kind === "folder") return 1;
  return isHubNote(node.name) ? 0 : 2;
}

function treeOrder(a: TreeNode, b: TreeNode): number {
  return treeRank(a) - treeRank(b) || compareNumeric(a.name, b.name);
}

/** The tree with `removed` notes taken out (empty folders with them) and `added` put in. */
function updateTree(tree: TreeNode[], removed: readonly VaultNote[], added: readonly VaultNote[]): TreeNode[] {
  const addedByPath = new Map(added.map((n) => [n.rel_path, n]));
  let out = tree;
  const placed = new Set<VaultNote>();
  for (const r of removed) {
    const again = addedByPath.get(r.rel_path);
    if (again !== undefined) {
      // Read again in place: the same leaf with the new record.
      out = withLeaf(out, r.rel_path.split("/"), "", again, "replace");
      placed.add(again);
    } else {
      out = withLeaf(out, r.rel_path.split("/"), "", r, "remove");
    }
  }
  for (const a of added) if (!placed.has(a)) out = withLeaf(out, a.rel_path.split("/"), "", a, "insert");
  return out;
}

// Copies the folders on the way to one leaf. `pieces` are the rest of the note's path
// below the folder whose path is `folderPath` ("" for the top).
function withLeaf(
  nodes: TreeNode[],
  pieces: string[],
  folderPath: string,
  note: VaultNote,
  how: "replace" | "remove" | "insert",
): TreeNode[] {
  if (pieces.length === 1) {
    const i = nodes.findIndex((n) => n.kind === "note" && n.path === note.rel_path);
    const leaf: TreeNode = { kind: "note", name: withoutMd(pieces[0]), path: note.rel_path, note };
    if (how === "replace" && i >= 0) return nodes.with(i, leaf);
    if (how === "remove") return i >= 0 ? nodes.toSpliced(i, 1) : nodes;
    return inserted(i >= 0 ? nodes.toSpliced(i, 1) : nodes, leaf);
  }
  const name = pieces[0];
  const i = nodes.findIndex((n) => n.kind === "folder" && n.name === name);
  if (i < 0) {
    if (how === "remove") return nodes;
    const path = folderPath === "" ? name : `${folderPath}/${name}`;
    const folder: FolderNode = { kind: "folder", name, path, children: withLeaf([], pieces.slice(1), path, note, how) };
    return inserted(nodes, folder);
  }
  const folder = nodes[i] as FolderNode;
  const children = withLeaf(folder.children, pieces.slice(1), folder.path, note, how);
  if (children === folder.children) return nodes;
  if (children.length === 0) return nodes.toSpliced(i, 1);
  return nodes.with(i, { ...folder, children });
}

// Inserts after every node that sorts before or equal to it: a new node comes after
// older ones of the same rank and name, as a new note comes late in load order.
function inserted(nodes: TreeNode[], node: TreeNode): TreeNode[] {
  let lo = 0;
  let hi = nodes.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (treeOrder(nodes[mid], node) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return nodes.toSpliced(lo, 0, node);
}

/** Load order: the lower-cased relative paths by code point (the backend's byte order of UTF-8). */
export function compareLoadOrder(a: string, b: string): number {
  const x = lower(a);
  const y = lower(b);
  const n = Math.min(x.length, y.length);
  for (let i = 0; i < n; i++) {
    const p = x.codePointAt(i)!;
    const q = y.codePointAt(i)!;
    if (p !== q) return p - q;
    if (p > 0xffff) i++;
  }
  return x.length - y.length;
}
