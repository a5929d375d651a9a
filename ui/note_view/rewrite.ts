// Turns the wiki links and embeds of a note body into ordinary Markdown links and images
// that carry the program's own schemes: `wiki:` + encoded target, `asset:` + encoded name.
// Code (fenced blocks and inline spans) passes through untouched.
import { isImageTarget } from "../notes/note_index";

// A fenced block runs from three backticks to the next three; an inline span from one
// backtick to the next. Fences are tried first so that ``` is never read as two spans.
const CODE = /```[\s\S]*?```|`[^`]*`/g;
const EMBED = /!\[\[([^\]]+)\]\]/g;
const WIKI = /\[\[([^\]]+)\]\]/g;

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

function rewriteEmbed(_match: string, inner: string): string {
  const bar = inner.indexOf("|");
  const target = (bar < 0 ? inner : inner.slice(0, bar)).trim();
  if (isImageTarget(target)) {
    return "![" + markdownText(target) + "](" + destination("asset:", target) + ")";
  }
  const alias = bar < 0 ? "" : inner.slice(bar + 1).trim();
  return "[" + markdownText("↪ " + (alias || target)) + "](" + destination("wiki:", target) + ")";
}

function rewriteLink(_match: string, inner: string): string {
  const pieces = inner.split("|");
  const target = pieces[0].trim();
  const text = (pieces.length > 1 ? pieces[1] : pieces[0]).trim().replace(/#/g, " › ");
  return "[" + markdownText(text) + "](" + destination("wiki:", target) + ")";
}

function rewriteProse(text: string): string {
  return text.replace(EMBED, rewriteEmbed).replace(WIKI, rewriteLink);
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
