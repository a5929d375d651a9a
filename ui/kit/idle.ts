// Work that can wait until the window has nothing else to do.

// Where the window has no idle callback (the desktop web view), a pause stands in for it.
const IDLE_FALLBACK_MS = 1500;

/** Runs `run` once the window is idle; the function returned calls it off. */
export function whenIdle(run: () => void): () => void {
  // A fetch can settle after its page is gone (a closed window, a torn-down test page):
  // with no window left there is nothing to do it for.
  if (typeof window === "undefined") return () => {};
  const w = window as Window & {
    requestIdleCallback?: (cb: () => void) => number;
    cancelIdleCallback?: (id: number) => void;
  };
  if (typeof w.requestIdleCallback === "function" && typeof w.cancelIdleCallback === "function") {
    const id = w.requestIdleCallback(run);
    return () => w.cancelIdleCallback!(id);
  }
  const timer = setTimeout(run, IDLE_FALLBACK_MS);
  return () => clearTimeout(timer);
}
