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
  let m = DOUBLE_QUOTED.exec(text) ?? SINGLE_QUOTED.exec(text);
  if (m) return m[1];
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
  for (let line of block.split("\n")) {
    if (line.endsWith("\r")) line = line.slice(0, -1);
    if (line.endsWith(" ")) line = line.slice(0, trailingSpacesStart(line));
    if (line === "" || line.startsWith("#")) continue;
    const item = ITEM_LINE.exec(line);
    if (item) {
      const indent = item[1].length;
      if (list === null) {
        if (open === null) return undefined;
        open[1] = list = [];
        listIndent = indent;
        open = null;
      } else if (indent !== listIndent) return undefined;
      const v = readScalar(item[2], false);
      if (v === NOT_SIMPLE) return undefined;
      list.push(v);
      continue;
    }
    const kv = KEY_LINE.exec(line);
    // The parser refuses implicit keys over 1024 characters; leave long ones to it.
    if (!kv || kv[1].length > MAX_KEY_LENGTH) return undefined;
    list = null;
    open = null;
    // Keys resolve like values (null, True…); equal texts mean equal keys. A key of
    // this shape can only resolve to null or a flag; any other word stays as it is.
    const key = KEY_MAY_RESOLVE.test(kv[1]) ? String(resolvePlain(kv[1])) : kv[1];
    // Blocks hold a handful of keys, where a scan beats a set; long blocks get a set.
    if (seen !== null) {
      if (seen.has(key)) return undefined;
      seen.add(key);
    } else {
      for (const entry of entries) if (entry[0] === key) return undefined;
      if (entries.length >= 16) seen = new Set([...entries.map((e) => e[0]), key]);
    }
    const text = kv[2] ?? "";
    if (text === "") {
      open = [key, null];
      entries.push(open);
      continue;
    }
    const v = readValue(text);
    if (v === NOT_SIMPLE) return undefined;
    entries.push([key, v]);
  }
  return entries;
}
