// Citations in an answer: the model cites a note as [[path]]; before rendering, each one
// becomes a Markdown link to "cite:<encoded path>", drawn as a button that opens the note.
// A citation only ever opens a note of the vault's note list.
import { lower } from "../notes/text";
import type { VaultNote } from "../notes/types";

export const CITE_SCHEME = "cite:";

const CITATION = /\[\[([^\]]+)\]\]/g;
const MD_ENDING = /\.md$/i;

/** The note's file name of a cited path, without a final ".md" (any case). */
export function citationLabel(path: string): string {
  const slash = path.lastIndexOf("/");
  const last = slash < 0 || slash === path.length - 1 ? path : path.slice(slash + 1);
  return last.replace(MD_ENDING, "");
}

// Lone surrogates cannot be encoded; they stand for a character that never arrived whole.
function wellFormed(text: string): string {
  return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD");
}

// Link text is Markdown: every ASCII punctuation mark is escaped so the label reads as written.
function escapeLinkText(text: string): string {
  return text.replace(/[!-/:-@[-`{-~]/g, "\\$&");
}

/** Every [[path]] or [[path|alias]] becomes a link labelled by the path's note name. */
export function linkCitations(text: string): string {
  return text.replace(CITATION, (_run, inner: string) => {
    const bar = inner.indexOf("|");
    const path = (bar < 0 ? inner : inner.slice(0, bar)).trim();
    return `[${escapeLinkText(citationLabel(path))}](${CITE_SCHEME}${encodeURIComponent(wellFormed(path))})`;
  });
}

/** Each note under its `rel_path` and under it without ".md"; a later note wins a shared key. */
export function citationIndex(notes: readonly VaultNote[]): ReadonlyMap<string, VaultNote> {
  let index = indexes.get(notes);
  if (index === undefined) {
    index = new Map<string, VaultNote>();
    for (const n of notes) {
      index.set(n.rel_path, n);
      index.set(n.rel_path.replace(MD_ENDING, ""), n);
    }
    indexes.set(notes, index);
  }
  return index;
}

// Made once per note list (lists are replaced, never changed, when the vault reloads).
const indexes = new WeakMap<readonly VaultNote[], Map<string, VaultNote>>();

/** The note a citation target (the text after "cite:") names, or undefined. */
export function resolveCitation(
  encoded: string,
  index: ReadonlyMap<string, VaultNote>,
  notes: readonly VaultNote[],
): VaultNote | undefined {
  let path: string;
  try {
    path = decodeURIComponent(encoded);
  } catch {
    return undefined;
  }
  const direct = index.get(path) ?? index.get(path.replace(MD_ENDING, ""));
  if (direct !== undefined) return direct;
  const name = lower(citationLabel(path));
  return notes.find((n) => lower(n.name) === name);
}
