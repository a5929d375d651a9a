// A quick reader for the front matter most notes carry: flat "key: value" lines whose
// values are single-line scalars, flow lists of scalars or block lists of scalars.
// It answers only when a block is plainly of that shape and otherwise returns
// undefined, leaving the block to the full YAML parser. Scalars are resolved with the
// YAML library's own core-schema tags, so both readers give the same values; the
// tests compare them over a large set of blocks.
import { Schema, isScalar } from "yaml";
import type { ScalarTag } from "yaml";
import type { YamlValue } from "./types";

const CORE_TAGS = new Schema({ schema: "core", merge: true, resolveKnownTags: false }).tags.filter(
  (t): t is ScalarTag => "test" in t && t.test !== undefined,
);
const RESOLVE_OPTIONS = { intAsBigInt: false } as const;

const MAX_KEY_LENGTH = 512;
const KEY_LINE = /^([A-Za-z_][A-Za-z0-9_-]*):(?: +(.*))?$/;
const ITEM_LINE = /^( *)- +(.*)$/;
// Lines of printable text (LF or CR LF) without tabs, other breaks, Unicode spaces, the
// byte-order mark or lone surrogates are safe; anything else goes to the full parser.
const UNSAFE_CHAR =
  /[^\n\r\x20-\x7E\u00A1-\u167F\u1681-\u1FFF\u200B-\u2027\u202A-\u202E\u2030-\u205E\u2060-\u2FFF\u3001-\uFEFE\uFF00-\uFFFD]|\r(?!\n)|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
// A plain scalar starts with a letter or digit and avoids every character that could
// start a comment, a mapping, a flow collection or a quoted span.
const PLAIN_BLOCK = /^[A-Za-z0-9\u00A1-\uFFFF][^#:[\]{}]*$/;
const PLAIN_FLOW = /^[A-Za-z0-9\u00A1-\uFFFF][^#:[\]{},"']*$/;
const DOUBLE_QUOTED = /^"([^"\\]*)"$/;
const SINGLE_QUOTED = /^'([^']*)'$/;

const NOT_SIMPLE = Symbol("not simple");
type Scalar = string | number | boolean | null;

// Every core-schema null, flag and number starts with one of these (the empty text
// never reaches here); other texts stay texts without testing each tag.
const MAY_RESOLVE = /^[-+.~0-9nNtTfF]/;
// The null and flag words of the core schema: the only scalars a KEY_LINE key can be.
const KEY_MAY_RESOLVE = /^(?:[Nn]ull|NULL|[Tt]rue|TRUE|[Ff]alse|FALSE)$/;

function resolvePlain(text: string): Scalar {
  if (!MAY_RESOLVE.test(text)) return text;
  for (const tag of CORE_TAGS) {
    if (tag.default === true && tag.test!.test(text)) {
      const v: unknown = tag.resolve(text, () => {}, RESOLVE_OPTIONS);
      return (isScalar(v) ? v.value : v) as Scalar;
    }
  }
  return text;
}

function readScalar(text: string, inFlow: boolean): Scalar | typeof NOT_SIMPLE {
  const first = text.charCodeAt(0);
  if (first === 34 /* " */ || first === 39 /* ' */) {
    const m = (first === 34 ? DOUBLE_QUOTED : SINGLE_QUOTED).exec(text);
    return m ? m[1] : NOT_SIMPLE;
  }
  if ((inFlow ? PLAIN_FLOW : PLAIN_BLOCK).test(text)) return resolvePlain(text);
  return NOT_SIMPLE;
}

// Where the blanks (not tabs or other white space) at the end of a text begin. By hand:
// / +$/ takes quadratic time on a long line full of blanks.
function trailingSpacesStart(text: string): number {
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 32) end--;
  return end;
}

function trimSpaces(text: string): string {
  let start = 0;
  while (start < text.length && text.charCodeAt(start) === 32) start++;
  return text.slice(start, Math.max(start, trailingSpacesStart(text)));
}

function readValue(text: string): YamlValue | typeof NOT_SIMPLE {
  if (text.startsWith("[") && text.endsWith("]")) {
    const inner = text.slice(1, -1).trim();
    if (inner === "") return [];
    const items: Scalar[] = [];
    for (const piece of inner.split(",")) {
      const item = readScalar(trimSpaces(piece), true);
      if (item === NOT_SIMPLE) return NOT_SIMPLE;
      items.push(item);
    }
    return items;
  }
  return readScalar(text, false);
}

const isKeyStart = (c: number) => (c >= 97 && c <= 122) || (c >= 65 && c <= 90) || c === 95;
const isKeyChar = (c: number) => isKeyStart(c) || (c >= 48 && c <= 57) || c === 45;

/**
 * The block's entries in order, keys in their text form (a key null is "null"), or
 * undefined when the block is not of the simple shape.
 */
export function readSimpleFrontMatter(block: string): [string, YamlValue][] | undefined {
  if (UNSAFE_CHAR.test(block)) return undefined;
  const entries: [string, YamlValue][] = [];
  let seen: Set<string> | null = null;
  let list: Scalar[] | null = null; // the block list being read, if any
  let listIndent = -1;
  let open: [string, YamlValue] | null = null; // an entry with an empty value that may take a block list
  // Line by line, read in place. Past the check above, a carriage return only ends a line.
  for (let pos = 0; pos <= block.length; ) {
    let end = block.indexOf("\n", pos);
    if (end < 0) end = block.length;
    const start = pos;
    pos = end + 1;
    if (end > start && block.charCodeAt(end - 1) === 13) end--;
    while (end > start && block.charCodeAt(end - 1) === 32) end--;
    if (end === start) continue;
    const first = block.charCodeAt(start);
    if (first === 35 /* # */) continue;
    if (first === 32 || first === 45 /* - */) {
      // A list item: blanks, "-", one or more blanks, the value.
      let i = start;
      while (block.charCodeAt(i) === 32) i++;
      const indent = i - start;
      if (block.charCodeAt(i) !== 45 || block.charCodeAt(i + 1) !== 32 || i + 1 >= end) return undefined;
      i += 2;
      while (i < end && block.charCodeAt(i) === 32) i++;
      if (list === null) {
        if (open === null) return undefined;
        open[1] = list = [];
        listIndent = indent;
        open = null;
      } else if (indent !== listIndent) return undefined;
      const v = readScalar(block.slice(i, end), false);
      if (v === NOT_SIMPLE) return undefined;
      list.push(v);
      continue;
    }
    // "key:" alone, or "key:", blanks and a value.
    if (!isKeyStart(first)) return undefined;
    let colon = start + 1;
    while (colon < end && isKeyChar(block.charCodeAt(colon))) colon++;
    if (colon === end || block.charCodeAt(colon) !== 58 /* : */) return undefined;
    if (colon + 1 < end && block.charCodeAt(colon + 1) !== 32) return undefined;
    // The parser refuses implicit keys over 1024 characters; leave long ones to it.
    if (colon - start > MAX_KEY_LENGTH) return undefined;
    const word = block.slice(start, colon);
    list = null;
    open = null;
    // Keys resolve like values (null, True…); equal texts mean equal keys. A key of
    // this shape can only resolve to null or a flag; any other word stays as it is.
    const key = KEY_MAY_RESOLVE.test(word) ? String(resolvePlain(word)) : word;
    // Blocks hold a handful of keys, where a scan beats a set; long blocks get a set.
    if (seen !== null) {
      if (seen.has(key)) return undefined;
      seen.add(key);
    } else {
      for (const entry of entries) if (entry[0] === key) return undefined;
      if (entries.length >= 16) seen = new Set([...entries.map((e) => e[0]), key]);
    }
    if (colon + 1 >= end) {
      open = [key, null];
      entries.push(open);
      continue;
    }
    let from = colon + 2;
    while (block.charCodeAt(from) === 32) from++;
    const v = readValue(block.slice(from, end));
    if (v === NOT_SIMPLE) return undefined;
    entries.push([key, v]);
  }
  return entries;
}
