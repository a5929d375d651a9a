// Loading the Markdown pipeline's extras on the window's thread: a component about to
// draw a text calls `useMarkdownExtras`, which suspends (showing its Suspense fallback)
// until what the text needs has arrived, so a note with HTML or code is never drawn
// without them. `preloadMarkdownExtras` fetches both ahead of need, once the window is idle.
import { use } from "react";
import { extrasMissing, installMarkdownExtras, type MarkdownExtras } from "./markdown_extras";

const loaders: { [K in keyof MarkdownExtras]: () => Promise<void> } = {
  parseRaw: () => import("./markdown_raw").then((m) => installMarkdownExtras({ parseRaw: m.parseRaw })),
  highlight: () => import("./markdown_highlight").then((m) => installMarkdownExtras({ highlight: m.highlight })),
};

// One load per extra, shared; a failed load is tried again next time.
const loading = new Map<string, Promise<void>>();

function load(names: (keyof MarkdownExtras)[]): Promise<void> {
  const key = names.join("+");
  let p = loading.get(key);
  if (!p) {
    p = Promise.all(names.map((n) => loadOne(n))).then(() => {});
    loading.set(key, p);
    p.catch(() => loading.delete(key));
  }
  return p;
}

function loadOne(name: keyof MarkdownExtras): Promise<void> {
  let p = loading.get(name);
  if (!p) {
    p = loaders[name]();
    loading.set(name, p);
    p.catch(() => loading.delete(name));
  }
  return p;
}

/** Null when everything this text may need is loaded, otherwise the load of the rest. */
export function markdownExtrasPending(markdown: string, htmlAsText = false): Promise<void> | null {
  const missing = extrasMissing(markdown, htmlAsText);
  return missing.length === 0 ? null : load(missing);
}

/** Suspends the calling component until the extras this text may need are loaded. */
export function useMarkdownExtras(markdown: string, htmlAsText = false): void {
  const pending = markdownExtrasPending(markdown, htmlAsText);
  if (pending) use(pending);
}

export function preloadMarkdownExtras(): Promise<void> {
  return load(["parseRaw", "highlight"]);
}
