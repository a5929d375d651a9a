// Whether this window is drawn by a graphics processor. Translucent blurs (a backdrop
// filter over the whole window) are cheap on a graphics processor and cost a software
// compositor a full redraw of every frame — hundreds of milliseconds per keystroke on a
// large window. Layers that blur what lies behind them ask here and fall back to their
// plain tint when nothing but the CPU draws.

let cached: boolean | undefined;

/** Renderer names of the common software rasterisers (Mesa, SwiftShader, Windows' WARP). */
const SOFTWARE_RENDERER = /llvmpipe|softpipe|swrast|swiftshader|software|basic render|warp/i;

/**
 * True when the page has a hardware-drawn WebGL context: the same compositor that
 * draws the page then blends and blurs on the graphics processor. Asked once per page.
 */
export function drawsOnGpu(): boolean {
  if (cached === undefined) cached = probe();
  return cached;
}

function probe(): boolean {
  if (typeof document === "undefined" || typeof WebGLRenderingContext === "undefined") return false;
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

/** For tests: forget the answer so the next call probes again. */
export function resetGpuProbe(): void {
  cached = undefined;
}
