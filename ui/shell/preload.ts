// What the first note does not need is fetched once the window has nothing else to do,
// so that the first edit, view, or note with code or HTML does not wait for its chunk.
// The first idle moment also finds out how the page is drawn, for its styles.
import { markPaintMode } from "../kit/gpu";
import { whenIdle } from "../kit/idle";
import { preloadMarkdownExtras } from "../note_view/markdown_extras_load";
import { NoteEditor } from "./lazy_editor";
import { preloadViews } from "./view_registry";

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
