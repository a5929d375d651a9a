import { afterEach, describe, expect, it, vi } from "vitest";
import { backdropBlurAllowed, BLUR_FRAME_BUDGET_MS, drawsOnGpu, markPaintMode, resetGpuProbe, watchBlurFrames } from "./gpu";

// jsdom has no WebGL: a fake context stands in for what a real window's canvas gives.
function fakeWebGl(context: object | null | "throw", seen?: unknown[]) {
  vi.stubGlobal("WebGLRenderingContext", function WebGLRenderingContext() {});
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(((kind: string, options: unknown) => {
    seen?.push({ kind, options });
    if (context === "throw") throw new Error("context lost");
    return context;
  }) as typeof HTMLCanvasElement.prototype.getContext);
}

function glNamed(renderer: string, withDebugInfo = true) {
  const lost = vi.fn();
  return {
    lost,
    gl: {
      RENDERER: 0x1f01,
      getExtension: (name: string) =>
        name === "WEBGL_debug_renderer_info" ? (withDebugInfo ? { UNMASKED_RENDERER_WEBGL: 0x9246 } : null) : name === "WEBGL_lose_context" ? { loseContext: lost } : null,
      getParameter: (p: number) => (p === 0x9246 || (!withDebugInfo && p === 0x1f01) ? renderer : "WebKit WebGL"),
    },
  };
}

afterEach(() => {
  resetGpuProbe();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("drawsOnGpu", () => {
  it.each([
    ["ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0)", true],
    ["Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true],
    ["AMD Radeon Pro 5500M OpenGL Engine", true],
    ["llvmpipe (LLVM 15.0.6, 256 bits)", false],
    ["softpipe", false],
    ["ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", false],
    ["Microsoft Basic Render Driver", false],
  ])("reads the renderer %j as hardware: %s", (renderer, expected) => {
    const { gl, lost } = glNamed(renderer);
    const seen: unknown[] = [];
    fakeWebGl(gl, seen);
    expect(drawsOnGpu()).toBe(expected);
    // It asks for a context that a software-only implementation refuses, and gives it back.
    expect(seen).toEqual([{ kind: "webgl", options: { failIfMajorPerformanceCaveat: true } }]);
    expect(lost).toHaveBeenCalledTimes(1);
  });

  it("falls back to the masked renderer name when the debug extension is withheld", () => {
    fakeWebGl(glNamed("llvmpipe (LLVM 15.0.6, 256 bits)", false).gl);
    expect(drawsOnGpu()).toBe(false);
  });

  it("counts a refused or failing context, and a page without WebGL, as software", () => {
    fakeWebGl(null);
    expect(drawsOnGpu()).toBe(false);
    resetGpuProbe();
    fakeWebGl("throw");
    expect(drawsOnGpu()).toBe(false);
    resetGpuProbe();
    vi.unstubAllGlobals();
    expect(typeof WebGLRenderingContext).toBe("undefined");
    expect(drawsOnGpu()).toBe(false);
  });

  it("takes the desktop window's word that it draws in software", () => {
    const seen: unknown[] = [];
    fakeWebGl(glNamed("Apple GPU").gl, seen);
    vi.stubGlobal("__oqSoftwarePaint", true);
    expect(drawsOnGpu()).toBe(false);
    expect(seen).toEqual([]);
    const root = document.createElement("html");
    markPaintMode(root);
    expect(root.dataset.paint).toBe("software");
    resetGpuProbe();
    vi.stubGlobal("__oqSoftwarePaint", undefined);
    markPaintMode(root);
    expect(root.dataset.paint).toBe("gpu");
  });

  it("probes once per page", () => {
    const seen: unknown[] = [];
    fakeWebGl(glNamed("Mesa Intel(R) Arc(tm) Graphics").gl, seen);
    expect([drawsOnGpu(), drawsOnGpu(), drawsOnGpu()]).toEqual([true, true, true]);
    expect(seen).toHaveLength(1);
  });
});

// A frame clock whose frames come at the given intervals, one per `tick`.
function steppedClock(intervals: number[]) {
  let t = 1000;
  let pending: (() => void) | null = null;
  const clock = {
    raf: (cb: () => void) => ((pending = cb), 1),
    cancel: () => (pending = null),
    now: () => t,
  };
  const run = () => {
    for (const dt of [0, ...intervals]) {
      const cb = pending;
      if (!cb) return;
      pending = null;
      t += dt;
      cb();
    }
  };
  return { clock, run, waiting: () => pending !== null };
}

describe("watchBlurFrames", () => {
  const budget = BLUR_FRAME_BUDGET_MS;
  it.each([
    ["frames at display rate", [16, 17, 16, 17, 16, 17], false],
    ["a slow first frame (the layer mounting) then display rate", [900, 16, 17, 16, 17, 16], false],
    ["one hitch among fast frames", [16, 16, 400, 16, 16, 16], false],
    ["every frame over the budget", [16, budget + 30, budget + 40, budget + 30, budget + 50, budget + 60], true],
    ["most frames over the budget", [16, 300, 16, 280, 320, 17], true],
  ])("%s: slow %s", (_label, intervals, slow) => {
    fakeWebGl(glNamed("Mesa Intel(R) UHD Graphics 620 (KBL GT2)").gl);
    const onSlow = vi.fn();
    const { clock, run } = steppedClock(intervals as number[]);
    watchBlurFrames(onSlow, clock);
    run();
    expect(onSlow).toHaveBeenCalledTimes(slow ? 1 : 0);
    // A slow blur is remembered for the rest of the page's life.
    expect(backdropBlurAllowed()).toBe(!slow);
  });

  it("stops watching when told to, and without a frame clock does nothing", () => {
    const onSlow = vi.fn();
    const { clock, run, waiting } = steppedClock([300, 300, 300, 300, 300, 300]);
    const stop = watchBlurFrames(onSlow, clock);
    stop();
    expect(waiting()).toBe(false);
    run();
    expect(onSlow).not.toHaveBeenCalled();
    expect(() => watchBlurFrames(onSlow, null)()).not.toThrow();
  });
});
