// What the first note does not need is fetched once the window has nothing else to do,
// so that the first edit, view, or note with code or HTML does not wait for its chunk.
// The first idle moment also finds out how the page is drawn, for its styles.
import { markPaintMode } from "../kit/gpu";
import { preloadMarkdownExtras } from "../note_view/markdown_extras_load";
import { NoteEditor } from "./lazy_editor";
import { preloadViews } from "./view_registry";

// Where the window has no idle callback (the desktop web view), a pause stands in for it.
const IDLE_FALLBACK_MS = 1500;

function whenIdle(run: () => void) {
  // A fetch can settle after its page is gone (a closed window, a torn-down test page):
  // with no window left there is nothing to preload for.
  if (typeof window === "undefined") return;
  const w = window as Window & { requestIdleCallback?: (cb: () => void) => number };
  if (typeof w.requestIdleCallback === "function") w.requestIdleCallback(run);
  else setTimeout(run, IDLE_FALLBACK_MS);
}

let started = false;

/** Fetches the lazily loaded parts one after another, each when the window is idle (once). */
export function preloadWhenIdle(): void {
  if (started) return;
  started = true;
  const steps: (() => Promise<unknown>)[] = [async () => markPaintMode(), preloadMarkdownExtras, NoteEditor.preload, preloadViews];
  const next = () => {
    const step = steps.shift();
    if (!step) return;
    whenIdle(() => {
      step().then(next, next);
    });
  };
  next();
}
