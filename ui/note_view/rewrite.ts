// Turns the wiki links and embeds of a note body into ordinary Markdown links and images
// that carry the program's own schemes: `wiki:` + encoded target, `asset:` + encoded name.
// Code (fenced blocks and inline spans) passes through untouched.
import { isImageTarget } from "../notes/note_index";

// A fenced block runs from three backticks to the next three; an inline span from one
// backtick to the next. Fences are tried first so that ``` is never read as two spans.
const CODE = /```[\s\S]*?```|`[^`]*`/g;

// Link and alternative texts read exactly as written: every ASCII punctuation mark is
// escaped, so brackets cannot end the text and `*`, `_`, `<`, `&`… are not read as
// emphasis, HTML or entities.
function markdownText(text: string): string {
  return text.replace(/[!-/:-@[-`{-~]/g, "\\$&");
}

// The destination is written between angle brackets so that a parenthesis in a target
// cannot end it early; encodeURIComponent already removes `<`, `>` and line breaks.
function destination(scheme: "wiki:" | "asset:", target: string): string {
  return "<" + scheme + encodeURIComponent(target) + ">";
}

function rewriteEmbed(inner: string): string {
  const bar = inner.indexOf("|");
  const target = (bar < 0 ? inner : inner.slice(0, bar)).trim();
  if (isImageTarget(target)) {
    return "![" + markdownText(target) + "](" + destination("asset:", target) + ")";
  }
  const alias = bar < 0 ? "" : inner.slice(bar + 1).trim();
  return "[" + markdownText("↪ " + (alias || target)) + "](" + destination("wiki:", target) + ")";
}

function rewriteLink(inner: string): string {
  const pieces = inner.split("|");
  const target = pieces[0].trim();
  const text = (pieces.length > 1 ? pieces[1] : pieces[0]).trim().replace(/#/g, " › ");
  return "[" + markdownText(text) + "](" + destination("wiki:", target) + ")";
}

/**
 * Replaces every `open` + inner text + "]]", where the inner text is one or more
 * characters none of which is "]" (what /\[\[([^\]]+)\]\]/g finds, with "![[" for
 * embeds), by `replace(inner)`. One pass with no backtracking: the first "]" after an
 * opening decides whether it closes, and is found once for all the openings before it,
 * so a text of thousands of unclosed "[[" costs no more than its length in either engine.
 */
export function replaceDoubleBrackets(text: string, open: "[[" | "![[", replace: (inner: string) => string): string {
  let out = "";
  let last = 0;
  let pos = 0;
  let close = -1; // the first "]" at or after the current inner text's start
  for (;;) {
    const at = text.indexOf(open, pos);
    if (at < 0) break;
    const inner = at + open.length;
    if (close < inner) {
      close = text.indexOf("]", inner);
      if (close < 0) break; // no "]" anywhere after: nothing more can close
    }
    if (close > inner && text.charCodeAt(close + 1) === 93 /* ] */) {
      out += text.slice(last, at) + replace(text.slice(inner, close));
      last = pos = close + 2;
    } else {
      pos = at + 1;
    }
  }
  return last === 0 ? text : out + text.slice(last);
}

function rewriteProse(text: string): string {
  return replaceDoubleBrackets(replaceDoubleBrackets(text, "![[", rewriteEmbed), "[[", rewriteLink);
}

export function rewriteWikiLinks(body: string): string {
  let out = "";
  let last = 0;
  for (const m of body.matchAll(CODE)) {
    const start = m.index ?? 0;
    out += rewriteProse(body.slice(last, start)) + m[0];
    last = start + m[0].length;
  }
  return out + rewriteProse(body.slice(last));
}
