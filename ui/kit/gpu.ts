// Whether layers may blur what lies behind them. A backdrop blur over the whole window is
// cheap on a graphics processor and costs a software compositor a full redraw of every
// frame — hundreds of milliseconds per keystroke on a large window. Layers that blur ask
// here first, watch their first frames while the blur shows, and fall back to their plain
// tint for the rest of the page's life when those frames come slowly. The frame watch is
// what catches engines that hide the renderer's name; the desktop window, which hides it,
// also tells the page when it draws without a graphics device.

let cached: boolean | undefined;

/** Renderer names of the common software rasterisers (Mesa, SwiftShader, Windows' WARP). */
const SOFTWARE_RENDERER = /llvmpipe|softpipe|swrast|swiftshader|software|basic render|warp/i;

/**
 * True when the page has a hardware-drawn WebGL context: the same compositor that
 * draws the page then blends and blurs on the graphics processor. False, unasked, where
 * the desktop window says it draws in software. Asked once per page.
 */
export function drawsOnGpu(): boolean {
  if (cached === undefined) cached = probe();
  return cached;
}

function probe(): boolean {
  if (typeof document === "undefined" || typeof WebGLRenderingContext === "undefined") return false;
  // The desktop window says so where it draws without a graphics device: its drawing
  // contexts name a graphics processor whatever draws them.
  if ((window as Window & { __oqSoftwarePaint?: boolean }).__oqSoftwarePaint === true) return false;
  try {
    const canvas = document.createElement("canvas");
    // Refused outright where only a software implementation would be given.
    const gl = canvas.getContext("webgl", { failIfMajorPerformanceCaveat: true }) as WebGLRenderingContext | null;
    if (!gl) return false;
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) ?? "");
    gl.getExtension("WEBGL_lose_context")?.loseContext();
    return !SOFTWARE_RENDERER.test(renderer);
  } catch {
    return false;
  }
}

/**
 * Tells the page's styles how it is drawn: `data-paint="software"` on the root where no
 * graphics processor draws the page, `"gpu"` where one does (see styles.css). The probe
 * makes a drawing context, so this waits until the window has time to spare.
 */
export function markPaintMode(root: HTMLElement = document.documentElement): void {
  root.dataset.paint = drawsOnGpu() ? "gpu" : "software";
}

/** Frames slower than this while a blur shows mean the blur costs more than it is worth. */
export const BLUR_FRAME_BUDGET_MS = 50;

let slowBlur = false;

/** True while a layer may draw a backdrop blur: a graphics processor draws the page and no blur has yet slowed its frames. */
export function backdropBlurAllowed(): boolean {
  return !slowBlur && drawsOnGpu();
}

interface FrameClock {
  raf: (cb: () => void) => number;
  cancel: (id: number) => void;
  now: () => number;
}

const pageClock = (): FrameClock | null =>
  typeof requestAnimationFrame === "function"
    ? { raf: (cb) => requestAnimationFrame(() => cb()), cancel: (id) => cancelAnimationFrame(id), now: () => performance.now() }
    : null;

/**
 * Times the next few frames while a blur shows. When most of them come slower than the
 * budget, blurs are off for the rest of the page's life and `onSlow` runs (once).
 * Returns a function that stops the watch.
 */
export function watchBlurFrames(onSlow: () => void, clock: FrameClock | null = pageClock()): () => void {
  if (!clock) return () => {};
  const intervals: number[] = [];
  let last = -1;
  let id = 0;
  let stopped = false;
  const frame = () => {
    if (stopped) return;
    const t = clock.now();
    if (last >= 0) intervals.push(t - last);
    last = t;
    // The first interval carries the layer's own mounting and is not counted. The verdict
    // is the majority of three intervals, given as soon as two agree.
    const counted = intervals.slice(1);
    const over = counted.filter((dt) => dt > BLUR_FRAME_BUDGET_MS).length;
    if (over >= 2) {
      slowBlur = true;
      onSlow();
    } else if (counted.length - over < 2) {
      id = clock.raf(frame);
    }
  };
  id = clock.raf(frame);
  return () => {
    stopped = true;
    clock.cancel(id);
  };
}

/** For tests: forget every answer so the next call probes again. */
export function resetGpuProbe(): void {
  cached = undefined;
  slowBlur = false;
}
