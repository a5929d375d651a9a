import { afterEach, describe, expect, it, vi } from "vitest";
import { drawsOnGpu, resetGpuProbe } from "./gpu";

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

  it("probes once per page", () => {
    const seen: unknown[] = [];
    fakeWebGl(glNamed("Mesa Intel(R) Arc(tm) Graphics").gl, seen);
    expect([drawsOnGpu(), drawsOnGpu(), drawsOnGpu()]).toEqual([true, true, true]);
    expect(seen).toHaveLength(1);
  });
});
