// The two dear parts of the Markdown pipeline, the raw-HTML parser and the code
// highlighter, are not part of the start-up bundle: most notes need neither, and together
// they are about a fifth of the interface's script. This module is where they are handed
// to the pipeline once loaded (markdown_extras_load.ts on the window's thread, the worker
// at its start) and says from a text alone whether it may need them.
import type { Root } from "hast";
import type { VFile } from "vfile";

export type TreeStep = (tree: Root, file: VFile) => Root | undefined | void;

export interface MarkdownExtras {
  // Parses the raw HTML fragments of a tree into elements (rehype-raw).
  parseRaw: TreeStep;
  // Highlights code elements that name their language (rehype-highlight).
  highlight: TreeStep;
}

const installed: Partial<MarkdownExtras> = {};

export function installMarkdownExtras(extras: Partial<MarkdownExtras>): void {
  Object.assign(installed, extras);
}

export function markdownExtra<K extends keyof MarkdownExtras>(name: K): MarkdownExtras[K] | undefined {
  return installed[name];
}

// Markdown's raw HTML starts with "<" and a tag name ended by a blank, "/" or ">", or with
// "</", "<!" or "<?"; without one the text has none. An autolink or a link destination in
// angle brackets (<https://…>, and the <wiki:…> links every wiki link becomes) has a colon
// after its scheme and needs no parser.
const RAW_HTML = /<(?:[A-Za-z][A-Za-z0-9-]*(?=[\s/>]|$)|[!?/])/m;

// A fence naming a language, or (in raw HTML) a code element with a language class.
const NAMED_CODE = /(?:`{3,}|~{3,})[ \t]*[^\s`~]|\blang(?:uage)?-/;

/** Which extras drawing this text may need (never fewer than it does need). */
export function extrasNeeded(markdown: string, htmlAsText = false): (keyof MarkdownExtras)[] {
  const wanted: (keyof MarkdownExtras)[] = [];
  if (!htmlAsText && RAW_HTML.test(markdown)) wanted.push("parseRaw");
  if (NAMED_CODE.test(markdown)) wanted.push("highlight");
  return wanted;
}

/** The extras this text may need that are not installed yet. */
export function extrasMissing(markdown: string, htmlAsText = false): (keyof MarkdownExtras)[] {
  return extrasNeeded(markdown, htmlAsText).filter((name) => installed[name] === undefined);
}

export class ExtraNotLoaded extends Error {
  constructor(name: keyof MarkdownExtras) {
    super(`the Markdown pipeline's ${name === "parseRaw" ? "raw-HTML parser" : "highlighter"} is not loaded`);
    this.name = "ExtraNotLoaded";
  }
}
