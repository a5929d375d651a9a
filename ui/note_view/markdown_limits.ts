// Bounds that keep one note from taking the interface down. The Markdown and HTML tools
// walk their trees recursively, so a text nested thousands of levels deep would overflow
// the stack; such a text is refused before parsing (a cheap line scan) and again after it
// (a walk of the tree, for nesting the scan cannot see, such as emphasis in emphasis).
// A refused text is shown as plain text.

// Quote, list and HTML nesting a text may reach. Real notes stay below ten; the stack
// holds a few thousand levels.
export const MAX_NESTING = 200;
// Depth of the parsed tree (a list level takes two nodes: the list and its item).
export const MAX_TREE_DEPTH = 3 * MAX_NESTING;
// Longest text drawn as Markdown at all.
export const MAX_MARKDOWN_SIZE = 8 * 1024 * 1024;

export class TooComplex extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = "TooComplex";
  }
}

const VOID_TAGS = new Set([
  "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr",
]);

// The deepest nesting the text can open: quote marks and list markers at the start of a
// line (with indentation as list levels), and raw HTML elements left open. An estimate
// from above: closing tags that were never opened and auto-closed elements are not
// subtracted, so a text may read deeper than it renders, never shallower.
export function nestingEstimate(text: string): number {
  let deepest = 0;
  let html = 0;
  let fence = "";
  let pos = 0;
  const n = text.length;
  while (pos <= n) {
    let end = text.indexOf("\n", pos);
    if (end < 0) end = n;
    const start = pos;
    pos = end + 1;
    // Containers at the line's start: ">" and list markers in any mix, with the
    // indentation before them (two columns per list level at least).
    let level = 0;
    let columns = 0;
    let i = start;
    for (; i < end; i++) {
      const c = text.charCodeAt(i);
      if (c === 32) columns += 1;
      else if (c === 9) columns += 4;
      else if (c === 62 /* > */) level += 1;
      else if ((c === 45 || c === 43 || c === 42) && (i + 1 === end || text.charCodeAt(i + 1) === 32)) level += 1;
      else if (c >= 48 && c <= 57) {
        let j = i;
        while (j < end && j - i < 9 && text.charCodeAt(j) >= 48 && text.charCodeAt(j) <= 57) j++;
        const mark = text.charCodeAt(j);
        if ((mark === 46 || mark === 41) && (j + 1 === end || text.charCodeAt(j + 1) === 32)) {
          level += 1;
          i = j;
        } else break;
      } else break;
    }
    if (level > 0) level += Math.floor(columns / 2);
    if (level > deepest) deepest = level;
    // Fenced code holds no HTML.
    const rest = text.slice(i, Math.min(end, i + 3));
    if (fence !== "") {
      if (rest === fence) fence = "";
      continue;
    }
    if (rest === "```" || rest === "~~~") {
      fence = rest;
      continue;
    }
    // Raw HTML: elements left open across the text, outside inline code.
    let lt = text.indexOf("<", i);
    while (lt >= 0 && lt < end) {
      const tick = text.indexOf("`", i);
      if (tick >= 0 && tick < lt) {
        const close = text.indexOf("`", tick + 1);
        i = close >= 0 && close < end ? close + 1 : end;
        lt = text.indexOf("<", i);
        continue;
      }
      const closing = text.charCodeAt(lt + 1) === 47;
      let j = lt + (closing ? 2 : 1);
      const nameStart = j;
      while (j < end && isNameChar(text.charCodeAt(j))) j++;
      i = j;
      lt = text.indexOf("<", j);
      if (j === nameStart || !isLetter(text.charCodeAt(nameStart))) continue;
      const after = text.charCodeAt(j);
      if (!(after === 62 || after === 32 || after === 47 || after === 9 || j === end)) continue;
      if (VOID_TAGS.has(text.slice(nameStart, j).toLowerCase())) continue;
      if (closing) html = Math.max(0, html - 1);
      else if (++html + level > deepest) deepest = html + level;
    }
  }
  return deepest;
}

function isLetter(c: number): boolean {
  return (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
}

function isNameChar(c: number): boolean {
  return isLetter(c) || (c >= 48 && c <= 57) || c === 45;
}

// Refuses a text that is too large or nested too deeply to draw.
export function checkMarkdownText(text: string): void {
  if (text.length > MAX_MARKDOWN_SIZE) throw new TooComplex("too large");
  if (nestingEstimate(text) > MAX_NESTING) throw new TooComplex("nested too deeply");
}

interface Parent {
  children?: readonly unknown[];
}

// The tree's depth, walked without recursion; refuses a tree deeper than `limit`.
export function checkTreeDepth(root: Parent, limit = MAX_TREE_DEPTH): void {
  const stack: [Parent, number][] = [[root, 0]];
  while (stack.length > 0) {
    const [node, depth] = stack.pop()!;
    if (depth > limit) throw new TooComplex("nested too deeply");
    const children = node.children;
    if (!children) continue;
    for (const child of children) {
      if (child && typeof child === "object" && "children" in child) stack.push([child as Parent, depth + 1]);
    }
  }
}
