// The note index: turns the backend's note records into VaultNotes and derives what the
// rest of the interface works with — link resolution, outgoing links and backlinks, the
// sidebar's folder tree, titles and tags, and catalogues over the whole vault.
// Everything is a pure function of the note list; what is worked out per note (its
// wiki links) is kept with that note's record, which a reload reuses when unchanged.
import type { Note } from "../bridge/types";
import { frontMatterKeys, splitFrontMatter, textForm } from "./frontmatter";
import { compareLocale, compareNumeric, lower } from "./text";
import type { FolderGroup, LinkIndex, TagCount, TreeNode, TypeGroup, VaultNote, YamlValue } from "./types";

const FENCED_BLOCK = /```[\s\S]*?```/g;
const INLINE_CODE = /`[^`]*`/g;
const FENCE_OR_PUNCTUATION = /```[\s\S]*?```|[#>*_`[\]()|-]/g;
const IMAGE_EXTENSION = /\.(?:png|jpe?g|gif|svg|webp|bmp|avif)$/i;
const HUB_NAME = /^(?:home|glossary|index)$|[ ]map$/i;

/** The search text of a body: fenced blocks and markup characters blanked, lower-cased. */
export function plainText(body: string): string {
  // One pass does both steps: the scan tries a fenced block first at every position, so
  // it finds the same blocks as a separate first pass would, and blanks the other marks.
  return lower(body.replace(FENCE_OR_PUNCTUATION, " "));
}

// The includes() checks skip regex passes that could not match; the result is the same.
function withoutFencedBlocks(text: string): string {
  return text.includes("```") ? text.replace(FENCED_BLOCK, " ") : text;
}

function withoutCode(text: string): string {
  if (!text.includes("`")) return text;
  const unfenced = withoutFencedBlocks(text);
  return unfenced.includes("`") ? unfenced.replace(INLINE_CODE, " ") : unfenced;
}

/** A path or file name less one final ".md" in any case. */
export function withoutMd(path: string): string {
  const n = path.length;
  return n >= 3 &&
    path.charCodeAt(n - 3) === 46 /* . */ &&
    (path.charCodeAt(n - 2) | 32) === 109 /* m */ &&
    (path.charCodeAt(n - 1) | 32) === 100 /* d */
    ? path.slice(0, n - 3)
    : path;
}

/** What indexing adds to a note but its search text: its front matter, body and key. */
export function noteParts(n: Note): Pick<VaultNote, "frontmatter" | "body" | "key"> {
  const { frontmatter, body } = splitFrontMatter(n.content);
  return { frontmatter, body, key: lower(n.name) };
}

// A note's search text is as large as its body. It is not kept: search reads the body
// itself (see search.ts), and `plain` works the text out from the body when asked for.
const vaultNoteProto: Pick<VaultNote, "plain"> = Object.defineProperty({}, "plain", {
  get(this: VaultNote) {
    return plainText(this.body);
  },
}) as Pick<VaultNote, "plain">;

/** A VaultNote of these fields, its search text worked out from `body` on each read. */
export function vaultNote(fields: Omit<VaultNote, "plain">): VaultNote {
  const note = Object.create(vaultNoteProto) as VaultNote;
  note.rel_path = fields.rel_path;
  note.abs_path = fields.abs_path;
  note.name = fields.name;
  note.content = fields.content;
  note.frontmatter = fields.frontmatter;
  note.body = fields.body;
  note.key = fields.key;
  return note;
}

/** Adds front matter, body, key and search text to each note, keeping the order. */
export function indexNotes(notes: readonly Note[]): VaultNote[] {
  return notes.map((n) => {
    const { frontmatter, body, key } = noteParts(n);
    return vaultNote({ rel_path: n.rel_path, abs_path: n.abs_path, name: n.name, content: n.content, frontmatter, body, key });
  });
}

/**
 * Maps lower-cased link keys to notes: each note's name, then its path less ".md".
 * Notes go in load order and a later entry replaces an earlier one with the same key.
 */
export function buildLinkIndex(notes: readonly VaultNote[]): LinkIndex {
  const index = new Map<string, VaultNote>();
  for (const n of notes) {
    index.set(n.key, n);
    index.set(lower(withoutMd(n.rel_path)), n);
  }
  return index;
}

/** The note a link text names ("Plan#Goals|the plan" names Plan), or undefined; any index by link key serves. */
export function resolveLink<T = VaultNote>(index: ReadonlyMap<string, T>, link: string): T | undefined {
  const key = linkKey(link);
  const found = index.get(key);
  if (found !== undefined || !key.endsWith(".md")) return found;
  return index.get(key.slice(0, -3));
}

/**
 * The key a link is looked up by: its target lower-cased (see resolveLink, which tries
 * it less ".md" when the key itself names no note).
 */
export function linkKey(link: string): string {
  return lower(linkTarget(link));
}

/** The part of a link before any "#" heading and "|" alias, trimmed. */
function linkTarget(link: string): string {
  let t = link;
  const hash = t.indexOf("#");
  if (hash >= 0) t = t.slice(0, hash);
  const bar = t.indexOf("|");
  if (bar >= 0) t = t.slice(0, bar);
  return t.trim();
}

/** Whether a link target names an image file rather than a note. */
export function isImageTarget(target: string): boolean {
  return IMAGE_EXTENSION.test(target);
}

/**
 * The wiki-link targets of a body in order of appearance, repeats kept. Code (fenced
 * blocks and inline spans) is left out; embeds of notes count, images do not.
 */
export function extractWikiLinks(body: string): string[] {
  const targets: string[] = [];
  // Bodies without "[[" are the common case: nothing to scan.
  if (!body.includes("[[")) return targets;
  const code = body.includes("`") ? codeRanges(body) : [];
  // The scan reads each code range as one blank. Rather than copy the body without its
  // code, it scans the pieces between code ranges; only a link that would run across a
  // code range needs the copy.
  let from = 0;
  for (let i = 0; i <= code.length; i += 2) {
    const to = i < code.length ? code[i] : body.length;
    const outcome = scanLinks(body, from, to, targets);
    if (outcome === Scan.Stop) break;
    if (outcome === Scan.Crosses) {
      targets.length = 0;
      scanLinks(withoutCode(body), 0, Infinity, targets);
      break;
    }
    from = code[i + 1];
  }
  return targets;
}

const enum Scan {
  Continue,
  // No "]" follows anywhere: no later link is possible.
  Stop,
  // A "[[" whose first "]" lies beyond the piece.
  Crosses,
}

/**
 * Collects the links whose "[[" starts in text[from, to): "[[", one or more characters
 * other than "]", then "]]" (a "!" before it, making an embed, changes nothing here).
 */
function scanLinks(text: string, from: number, to: number, targets: string[]): Scan {
  let open = text.indexOf("[[", from);
  while (open >= 0 && open < to) {
    const close = text.indexOf("]", open + 2);
    if (close < 0) return Scan.Stop;
    if (close >= to) return Scan.Crosses;
    if (close > open + 2 && close + 1 < to && text.charCodeAt(close + 1) === 93 /* ] */) {
      const target = linkTarget(text.slice(open + 2, close));
      if (target !== "" && !isImageTarget(target)) targets.push(target);
      open = text.indexOf("[[", close + 2);
    } else {
      // Every "[[" before `close` meets the same first "]" and fails the same way, so
      // the next try starts after it; this keeps a run of "[" linear.
      open = text.indexOf("[[", close + 1);
    }
  }
  return Scan.Continue;
}

/**
 * The fenced blocks of a text (from "```" to the next "```") as sorted [start, end)
 * pairs: the blocks that the search text and the link scan read as one blank each.
 */
export function fencedBlocks(text: string): number[] {
  const fences: number[] = [];
  for (let pos = 0; ; ) {
    const start = text.indexOf("```", pos);
    if (start < 0) break;
    const end = text.indexOf("```", start + 3);
    // Without a closing fence here, no later fence can close either.
    if (end < 0) break;
    fences.push(start, end + 3);
    pos = end + 3;
  }
  return fences;
}

/**
 * The code of a text as sorted [start, end) pairs, each read as one blank: fenced blocks
 * (from "```" to the next "```"), then inline spans (a backtick to the next backtick,
 * fenced blocks already blanked, so a span can enclose one).
 */
function codeRanges(text: string): number[] {
  const fences = fencedBlocks(text);
  let f = 0;
  // The next backtick at or after pos that lies outside every fenced block, or -1.
  const nextTick = (pos: number): number => {
    for (;;) {
      const tick = text.indexOf("`", pos);
      if (tick < 0) return -1;
      while (f < fences.length && fences[f + 1] <= tick) f += 2;
      if (f < fences.length && tick >= fences[f]) pos = fences[f + 1];
      else return tick;
    }
  };
  const ranges: number[] = [];
  let fi = 0; // fenced blocks before the current span that are not inside one
  for (let pos = 0; ; ) {
    const start = nextTick(pos);
    if (start < 0) break;
    const end = nextTick(start + 1);
    if (end < 0) break;
    while (fi < fences.length && fences[fi] < start) ranges.push(fences[fi++], fences[fi++]);
    while (fi < fences.length && fences[fi] < end) fi += 2; // inside the span
    ranges.push(start, end + 1);
    pos = end + 1;
  }
  while (fi < fences.length) ranges.push(fences[fi++], fences[fi++]);
  return ranges;
}

// A note's link targets, worked out once per VaultNote: a reload keeps the VaultNotes of
// the notes it did not read, so rebuilding the backlinks reads only the changed bodies.
const linksCache = new WeakMap<VaultNote, string[]>();

/** Hands over a note's wiki links worked out elsewhere (the index worker). */
export function rememberLinks(note: VaultNote, links: string[]): void {
  linksCache.set(note, links);
}

/** A note's wiki-link targets in order, repeats kept, worked out once per VaultNote. */
export function linksOf(note: VaultNote): string[] {
  let links = linksCache.get(note);
  if (links === undefined) linksCache.set(note, (links = extractWikiLinks(note.body)));
  return links;
}

/** The notes a note links to, each once, in order of first appearance, itself excluded. */
export function outgoingLinks(note: VaultNote, index: LinkIndex): VaultNote[] {
  const out: VaultNote[] = [];
  const seen = new Set<string>([note.abs_path]);
  for (const target of extractWikiLinks(note.body)) {
    const n = resolveLink(index, target);
    if (n === undefined || seen.has(n.abs_path)) continue;
    seen.add(n.abs_path);
    out.push(n);
  }
  return out;
}

/**
 * For each linked note's abs_path, the notes linking to it, each once, sorted by name
 * in locale order. Notes nobody links to have no entry. `byName`, when known, is the
 * notes' places in name order (equal names in list order).
 */
export function buildBacklinks(notes: readonly VaultNote[], index: LinkIndex, byName?: Int32Array): Map<string, VaultNote[]> {
  // A listing (no texts read yet) links nowhere: no need to look for links note by note.
  if (notes.every((n) => n.body === "")) return new Map();
  // Notes are numbered (those of the list first, then any other note the index names) so
  // that the links live in flat arrays: a vault has many more links than notes.
  const numbered: VaultNote[] = [...notes];
  const numberOf = new Map<VaultNote, number>();
  for (let i = 0; i < numbered.length; i++) if (!numberOf.has(numbered[i])) numberOf.set(numbered[i], i);
  // Link texts repeat across a vault: each distinct text is resolved once (-1: no note).
  // A Map: as an object's keys, the texts of a large vault made lookups three times dearer.
  const targetOf = new Map<string, number>();
  const resolveNumber = (text: string): number => {
    const to = resolveLink(index, text);
    if (to === undefined) return -1;
    let t = numberOf.get(to);
    if (t === undefined) numberOf.set(to, (t = numbered.push(to) - 1));
    return t;
  };
  // The bodies are read once, in load order: linkTargets[linksFrom[i] .. linksFrom[i+1])
  // are the distinct notes that note i links to.
  const linksFrom = new Int32Array(notes.length + 1);
  let linkTargets = new Int32Array(1024);
  let count = 0;
  const lastFrom: number[] = [];
  for (let from = 0; from < notes.length; from++) {
    linksFrom[from] = count;
    const note = notes[from];
    for (const text of linksOf(note)) {
      let to = targetOf.get(text);
      if (to === undefined) targetOf.set(text, (to = resolveNumber(text)));
      // A note's links come together, so a repeat is always its target's last linker.
      if (to < 0 || numbered[to] === note || lastFrom[to] === from) continue;
      lastFrom[to] = from;
      if (count === linkTargets.length) {
        const grown = new Int32Array(2 * count);
        grown.set(linkTargets);
        linkTargets = grown;
      }
      linkTargets[count++] = to;
    }
  }
  linksFrom[notes.length] = count;
  // A list without links (a listing, its texts not yet read) has no backlinks to order.
  if (count === 0) return new Map();
  // Handing the links out with the linking notes in name order (a stable sort keeps load
  // order among equal names) fills every list already in its final order.
  const linkers = byName ?? notes.map((_, i) => i).sort((a, b) => compareLocale(notes[a].name, notes[b].name));
  const lists: VaultNote[][] = [];
  for (const from of linkers) {
    for (let k = linksFrom[from]; k < linksFrom[from + 1]; k++) (lists[linkTargets[k]] ??= []).push(notes[from]);
  }
  const backlinks = new Map<string, VaultNote[]>();
  for (let to = 0; to < numbered.length; to++) if (lists[to] !== undefined) backlinks.set(numbered[to].abs_path, lists[to]);
  return backlinks;
}

function byNameOf(a: VaultNote, b: VaultNote): number {
  return compareLocale(a.name, b.name);
}

/** Home, Glossary and Index notes, and notes named "… Map", head their folder. */
export function isHubNote(name: string): boolean {
  return HUB_NAME.test(name);
}

type FolderNode = Extract<TreeNode, { kind: "folder" }>;

/**
 * The sidebar's folder tree: per folder, hub notes first, then folders, then the other
 * notes, each rank in numeric locale order. Returns the top level.
 */
export function buildNoteTree(notes: readonly VaultNote[]): TreeNode[] {
  const root: FolderNode = { kind: "folder", name: "", path: "", children: [] };
  const folders: FolderNode[] = [root];
  // Each folder's sub-folders by name.
  const subfolders = new Map<FolderNode, Map<string, FolderNode>>();
  for (const note of notes) {
    const pieces = note.rel_path.split("/");
    const fileName = pieces.pop() ?? "";
    let folder = root;
    for (const piece of pieces) {
      let byName = subfolders.get(folder);
      if (byName === undefined) subfolders.set(folder, (byName = new Map()));
      let child = byName.get(piece);
      if (child === undefined) {
        const path = folder === root ? piece : `${folder.path}/${piece}`;
        child = { kind: "folder", name: piece, path, children: [] };
        byName.set(piece, child);
        folders.push(child);
        folder.children.push(child);
      }
      folder = child;
    }
    folder.children.push({ kind: "note", name: withoutMd(fileName), path: note.rel_path, note });
  }
  for (const folder of folders) sortTreeNodes(folder.children);
  return root.children;
}

function treeRank(node: TreeNode): number {
  if (node.kind === "folder") return 1;
  return isHubNote(node.name) ? 0 : 2;
}

// Ranks are worked out once per node rather than on every comparison.
function sortTreeNodes(nodes: TreeNode[]): void {
  if (nodes.length < 2) return;
  const ranked = nodes.map((node) => ({ node, rank: treeRank(node) }));
  ranked.sort((a, b) => a.rank - b.rank || compareNumeric(a.node.name, b.node.name));
  for (let i = 0; i < ranked.length; i++) nodes[i] = ranked[i].node;
}

/** The front matter's title when it is a text (even an empty one), else the name. */
export function noteTitle(note: VaultNote): string {
  const title = note.frontmatter.title;
  return typeof title === "string" ? title : note.name;
}

/** The text forms of a `tags` list, case and any leading "#" kept; no list, no tags. */
export function noteTags(note: VaultNote): string[] {
  const tags = note.frontmatter.tags;
  return Array.isArray(tags) ? tags.map(textForm) : [];
}

/** Every tag with its number of occurrences, most used first, then in locale order. */
export function tagCounts(notes: readonly VaultNote[]): TagCount[] {
  const counts = new Map<string, number>();
  for (const n of notes) for (const t of noteTags(n)) counts.set(t, (counts.get(t) ?? 0) + 1);
  return [...counts]
    .map(([tag, count]) => ({ tag, count }))
    .sort((a, b) => b.count - a.count || compareLocale(a.tag, b.tag));
}

/** The notes carrying exactly this tag (case-sensitive), in load order. */
export function notesWithTag(notes: readonly VaultNote[], tag: string): VaultNote[] {
  return notes.filter((n) => noteTags(n).includes(tag));
}

/**
 * A note's type: the text form of `type`, unless it is missing or empty (null, an
 * empty text or list), zero or false.
 */
export function noteType(note: VaultNote): string | undefined {
  const v: YamlValue | undefined = note.frontmatter.type;
  if (v === undefined || v === null || v === 0 || v === false) return undefined;
  const t = textForm(v);
  return t === "" ? undefined : t;
}

/**
 * Notes grouped by type: larger groups first, then by type; notes by name. `byName`,
 * when known, is the notes' places in name order (equal names in list order): each
 * group is then read off it rather than sorted.
 */
export function groupByType(notes: readonly VaultNote[], byName?: Int32Array | null): TypeGroup[] {
  const groups = new Map<string, VaultNote[]>();
  const ordered = byName != null && byName.length === notes.length;
  for (let i = 0; i < notes.length; i++) {
    const n = notes[ordered ? byName[i] : i];
    const type = noteType(n);
    if (type === undefined) continue;
    const list = groups.get(type);
    if (list === undefined) groups.set(type, [n]);
    else list.push(n);
  }
  return [...groups]
    .map(([type, list]) => ({ type, notes: ordered ? list : list.sort(byNameOf) }))
    .sort((a, b) => b.notes.length - a.notes.length || compareLocale(a.type, b.type));
}

const NOT_COLUMNS = new Set(["title", "type", "tags"]);

/** Front-matter keys for a table of these notes: first-appearance order, status first. */
export function dashboardColumns(notes: readonly VaultNote[]): string[] {
  const keys = new Set<string>();
  for (const n of notes) for (const k of frontMatterKeys(n.frontmatter)) if (!NOT_COLUMNS.has(k)) keys.add(k);
  const columns = [...keys];
  const status = columns.indexOf("status");
  if (status > 0) {
    columns.splice(status, 1);
    columns.unshift("status");
  }
  return columns;
}

/** The key under which look-alike top-level folders meet ("30 Sales" → "sale"). */
export function folderKey(name: string): string {
  const normal = lower(name.replace(/^[0-9]+ */, "").trim());
  const first = normal.split(/[\s/&]+/)[0];
  const key = first === "" ? normal : first;
  return key.endsWith("s") ? key.slice(0, -1) : key;
}

/**
 * Top-level folders whose names look alike ("30 Sales", "31 Sales & Marketing"), in
 * groups of two or more: folders by note count, groups by key in locale order.
 */
export function duplicateFolders(notes: readonly VaultNote[]): FolderGroup[] {
  const counts = new Map<string, number>();
  for (const n of notes) {
    const slash = n.rel_path.indexOf("/");
    if (slash < 0) continue;
    const folder = n.rel_path.slice(0, slash);
    counts.set(folder, (counts.get(folder) ?? 0) + 1);
  }
  const groups = new Map<string, { name: string; count: number }[]>();
  for (const [name, count] of counts) {
    const key = folderKey(name);
    const list = groups.get(key);
    if (list === undefined) groups.set(key, [{ name, count }]);
    else list.push({ name, count });
  }
  return [...groups]
    .filter(([, folders]) => folders.length >= 2)
    .map(([key, folders]) => ({ key, folders: folders.sort((a, b) => b.count - a.count) }))
    .sort((a, b) => compareLocale(a.key, b.key));
}
