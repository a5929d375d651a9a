// Cutting a long Markdown text into pieces that render exactly as the whole text does.
// A cut falls only on a blank line between top-level blocks: never inside a fenced code
// block, an HTML block, an open raw HTML element, a list or a block quote, and never
// before an indented line. Where the text leaves any doubt, it is not cut.

// Bodies longer than this render piece by piece; shorter ones in one go.
export const PROGRESSIVE_ABOVE = 256 * 1024;
// About how much text one piece holds (one piece takes a few tens of milliseconds).
export const CHUNK_SIZE = 16 * 1024;

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const FENCE_CLOSE = /^ {0,3}(`{3,}|~{3,})[ \t]*$/;

// HTML blocks that may hold blank lines, with what ends them.
const HTML_BLOCKS: readonly [RegExp, RegExp][] = [
  [/^ {0,3}<(script|pre|style|textarea)(?=[\s>]|$)/i, /<\/(script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
  [/^ {0,3}<![A-Za-z]/, />/],
];

const VOID_TAGS = new Set([
  "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr",
]);
const TAG = /<(\/?)([A-Za-z][A-Za-z0-9-]*)(?:\s[^<>]*)?>/g;

// A definition (link reference or footnote) applies to the whole text, wherever it stands.
// A label holds at most 999 characters, which also bounds the work per "[" at a line's
// start: a text of thousands of such lines is scanned in linear time.
const DEFINITION = /^ {0,3}\[(?:\\.|[^\\\]]){1,999}\]:/m;

// A line after which a new top-level block starts cleanly: not indented (no continuation of
// a list item or indented code) and not a list item or quote that could join the one before.
const SAFE_START = /^(?![ \t]|[-+*](?:[ \t]|$)|\d{1,9}[.)](?:[ \t]|$)|>|\[)\S/;

function isBlank(line: string): boolean {
  return line.trim() === "";
}

// Open raw HTML elements after this line (closing tags without an opening one are ignored).
function tagDepth(depth: number, line: string): number {
  if (!line.includes("<")) return depth;
  TAG.lastIndex = 0;
  for (let m = TAG.exec(line); m; m = TAG.exec(line)) {
    if (VOID_TAGS.has(m[2].toLowerCase()) || m[0].endsWith("/>")) continue;
    depth = m[1] ? Math.max(0, depth - 1) : depth + 1;
  }
  return depth;
}

// Whether the text must render as one piece: definitions would not reach other pieces.
export function needsWholeText(markdown: string): boolean {
  return DEFINITION.test(markdown);
}

// The pieces of `markdown`, each about `size` characters or more, joined back together
// giving the text unchanged.
export function splitBlocks(markdown: string, size: number): string[] {
  const lines = markdown.split("\n");
  const pieces: string[] = [];
  let start = 0;
  let length = 0;
  let fence: { mark: string; len: number } | null = null;
  let htmlEnd: RegExp | null = null;
  let depth = 0;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    length += line.length + 1;
    if (fence) {
      const close = FENCE_CLOSE.exec(line);
      if (close && close[1][0] === fence.mark && close[1].length >= fence.len) fence = null;
      continue;
    }
    if (htmlEnd) {
      if (htmlEnd.test(line)) htmlEnd = null;
      continue;
    }
    const open = FENCE_OPEN.exec(line);
    if (open && !(open[1][0] === "`" && open[2].includes("`"))) {
      fence = { mark: open[1][0], len: open[1].length };
      continue;
    }
    const block = HTML_BLOCKS.find(([begin]) => begin.test(line));
    if (block) {
      const rest = line.replace(block[0], "");
      if (!block[1].test(rest)) htmlEnd = block[1];
      continue;
    }
    // A comment opened inside a line and left open runs on like an HTML block.
    const comment = line.lastIndexOf("<!--");
    if (comment >= 0 && !line.slice(comment + 4).includes("-->")) {
      htmlEnd = /-->/;
      continue;
    }
    depth = tagDepth(depth, line);
    if (length < size || depth > 0 || !isBlank(line)) continue;
    const next = lines[i + 1];
    if (next === undefined || !SAFE_START.test(next)) continue;
    pieces.push(lines.slice(start, i + 1).join("\n") + "\n");
    start = i + 1;
    length = 0;
  }
  if (start < lines.length) pieces.push(lines.slice(start).join("\n"));
  return pieces;
}
