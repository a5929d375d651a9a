// Front matter: splitting a note's text into its YAML block and body, reading the
// block as one YAML 1.2 document (core schema), and the text form of a value.
import { isAlias, isCollection, isMap, isScalar, parseAllDocuments } from "yaml";
import { readSimpleFrontMatter } from "./frontmatter_simple";
import type { FrontMatter, YamlValue } from "./types";

export interface SplitNote {
  frontmatter: FrontMatter;
  body: string;
}

// Collections nested deeper than this (the top mapping is level 1) make the block unreadable.
export const MAX_DEPTH = 100;
// Alias expansions allowed per block; stops "billion laughs" blocks from exploding.
const MAX_ALIAS_COUNT = 100;
// A block larger than this, or with more keys in all, is not read at all: real front
// matter holds a few dozen keys in a few kilobytes, and a vault load must not spend
// seconds on one note.
export const MAX_BLOCK_SIZE = 64 * 1024;
export const MAX_KEYS = 1000;

// Duplicate keys are found by the walk below, in linear time (the parser's own check
// compares every key with every other).
const YAML_OPTIONS = {
  schema: "core",
  uniqueKeys: false,
  merge: true,
  prettyErrors: false,
  // Explicit !!timestamp, !!binary, !!set… stay plain texts and collections.
  resolveKnownTags: false,
  logLevel: "silent",
} as const;

/**
 * Splits a note into front matter and body. The text must open with a line of exactly
 * three hyphens (LF or CR LF); the block runs to the first line break followed by three
 * hyphens, which close it together with one optional line break. Anything else on the
 * closing line belongs to the body. Without that shape the whole text is the body.
 */
export function splitFrontMatter(text: string): SplitNote {
  const block = frontMatterBlock(text);
  if (block === null) return { frontmatter: {}, body: text };
  return { frontmatter: parseFrontMatterYaml(block.yaml), body: text.slice(block.end) };
}

/** Where the front-matter block lies in `text`, or null when there is none. */
export function frontMatterBlock(text: string): { yaml: string; end: number } | null {
  if (!text.startsWith("---")) return null;
  let start: number;
  if (text.charCodeAt(3) === 10) start = 4;
  else if (text.charCodeAt(3) === 13 && text.charCodeAt(4) === 10) start = 5;
  else return null;
  // The first "\n---" at or after the block's start closes it (the block may be empty).
  const nl = text.indexOf("\n---", start);
  if (nl < 0) return null;
  const blockEnd = nl > start && text.charCodeAt(nl - 1) === 13 ? nl - 1 : nl;
  let end = nl + 4;
  if (text.charCodeAt(end) === 10) end += 1;
  else if (text.charCodeAt(end) === 13 && text.charCodeAt(end + 1) === 10) end += 2;
  return { yaml: text.slice(start, blockEnd), end };
}

/**
 * Reads a front-matter block. Anything that is not one well-formed document whose top
 * is a mapping gives an empty mapping: syntax errors, duplicated keys (also keys that
 * only become equal as texts, such as 1 and "1"), nesting deeper than MAX_DEPTH, a NUL
 * character, a second document, too many alias expansions.
 * Keys become their text form (a key 2024 is the text "2024").
 */
export function parseFrontMatterYaml(block: string): FrontMatter {
  if (block.length > MAX_BLOCK_SIZE || block.includes("\0")) return {};
  // Most blocks are flat and simple; the quick reader gives the parser's result for them.
  const simple = readSimpleFrontMatter(block);
  if (simple !== undefined) return simple.length > MAX_KEYS ? {} : mappingOf(simple);
  return parseFrontMatterYamlFully(block);
}

/** parseFrontMatterYaml without the quick reader for simple blocks. */
export function parseFrontMatterYamlFully(block: string): FrontMatter {
  if (block.length > MAX_BLOCK_SIZE || block.includes("\0")) return {};
  try {
    const docs = parseAllDocuments(block, YAML_OPTIONS);
    if (!Array.isArray(docs) || docs.length !== 1) return {};
    const doc = docs[0];
    if (doc.errors.length > 0) return {};
    if (!wellFormed(doc.contents)) return {};
    const js: unknown = doc.toJS({ mapAsMap: true, maxAliasCount: MAX_ALIAS_COUNT });
    if (!(js instanceof Map)) return {};
    return toYamlValue(js, 1) as FrontMatter;
  } catch {
    // Alias limits, deep nesting, cycles and anything else the parser throws.
    return {};
  }
}

// The key text the parser's uniqueness check compares: the scalar's value, a collection
// or alias key by its source. Merge keys ("<<") may repeat.
function keyText(key: unknown): string | null {
  if (isScalar(key)) {
    if (key.value === "<<" && key.type === "PLAIN") return null;
    return typeof key.value === "string" ? "s:" + key.value : "v:" + String(key.value);
  }
  if (isAlias(key)) return "a:" + key.source;
  return "n:" + String(key);
}

// Walks the parsed document without recursion: no mapping repeats a key, nesting stays
// within MAX_DEPTH and the block holds at most MAX_KEYS keys.
function wellFormed(root: unknown): boolean {
  let keys = 0;
  const stack: [unknown, number][] = [[root, 1]];
  while (stack.length > 0) {
    const [node, depth] = stack.pop()!;
    if (!isCollection(node)) continue;
    if (depth > MAX_DEPTH) return false;
    if (isMap(node)) {
      keys += node.items.length;
      if (keys > MAX_KEYS) return false;
      const seen = new Set<string>();
      for (const pair of node.items) {
        const text = keyText(pair.key);
        if (text !== null) {
          if (seen.has(text)) return false;
          seen.add(text);
        }
        stack.push([pair.key, depth + 1], [pair.value, depth + 1]);
      }
    } else {
      for (const item of node.items) stack.push([item, depth + 1]);
    }
  }
  return true;
}

class Unreadable extends Error {}

function toYamlValue(v: unknown, depth: number): YamlValue {
  if (v === null || v === undefined) return null;
  if (typeof v === "string" || typeof v === "number" || typeof v === "boolean") return v;
  if (typeof v === "bigint") return Number(v);
  if (depth > MAX_DEPTH) throw new Unreadable("nesting too deep");
  if (Array.isArray(v)) return v.map((item) => toYamlValue(item, depth + 1));
  if (v instanceof Map) {
    const entries: [string, YamlValue][] = [];
    const seen = new Set<string>();
    for (const [k, item] of v) {
      const key = textForm(toYamlValue(k, depth + 1));
      if (seen.has(key)) throw new Unreadable("duplicated key");
      seen.add(key);
      entries.push([key, toYamlValue(item, depth + 1)]);
    }
    return mappingOf(entries);
  }
  // Anything else a custom node could produce (dates, binary) is shown as text.
  return String(v);
}

/** A mapping from entries with distinct keys, remembering their order. */
function mappingOf(entries: [string, YamlValue][]): { [key: string]: YamlValue } {
  const out: { [key: string]: YamlValue } = {};
  let reordered = false;
  for (const [key, value] of entries) {
    // A key "__proto__" stays an ordinary entry instead of changing the prototype.
    if (key === "__proto__") Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
    else out[key] = value;
    if (!reordered && ARRAY_INDEX.test(key)) reordered = true;
  }
  if (reordered) keyOrder.set(out, entries.map(([key]) => key));
  return out;
}

// Keys that a plain object lists first, in numeric order, wherever they stand.
const ARRAY_INDEX = /^(?:0|[1-9][0-9]*)$/;

// Keys in the order they stand in the block, for mappings whose own key order differs.
const keyOrder = new WeakMap<object, string[]>();

/** The keys of a parsed mapping in the order they stand in the block. */
export function frontMatterKeys(fm: FrontMatter): string[] {
  return keyOrder.get(fm) ?? Object.keys(fm);
}

/**
 * The text form of a value: texts unchanged; numbers in plain decimal notation with
 * the fewest digits that read back as the same number (no exponent, integers without
 * a fraction part; .inf, -.inf and .nan as YAML writes them); true/false; null as
 * "null"; a list as its items' text forms joined by "," (a null item is empty text);
 * a mapping as "key: value" entries joined by ", ".
 */
export function textForm(value: YamlValue | undefined): string {
  if (value === null || value === undefined) return "null";
  if (typeof value === "string") return value;
  if (typeof value === "number") return numberText(value);
  if (typeof value === "boolean") return value ? "true" : "false";
  if (Array.isArray(value)) return value.map((item) => (item === null ? "" : textForm(item))).join(",");
  return frontMatterKeys(value)
    .map((k) => `${k}: ${textForm(value[k])}`)
    .join(", ");
}

function numberText(n: number): string {
  if (Number.isNaN(n)) return ".nan";
  if (n === Infinity) return ".inf";
  if (n === -Infinity) return "-.inf";
  const s = String(n);
  const e = s.indexOf("e");
  if (e < 0) return s;
  // Expand "1.5e+21" / "1e-7" into plain digits without changing them.
  const negative = s.startsWith("-");
  const mantissa = s.slice(negative ? 1 : 0, e);
  const exp = Number(s.slice(e + 1));
  const dot = mantissa.indexOf(".");
  const digits = mantissa.replace(".", "");
  const pointAt = (dot < 0 ? mantissa.length : dot) + exp;
  let out: string;
  if (pointAt <= 0) out = "0." + "0".repeat(-pointAt) + digits;
  else if (pointAt >= digits.length) out = digits + "0".repeat(pointAt - digits.length);
  else out = digits.slice(0, pointAt) + "." + digits.slice(pointAt);
  return negative ? "-" + out : out;
}
