import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { indexNotes } from "../notes/note_index";

const gpu = vi.hoisted(() => ({ on: false, slow: null as null | (() => void) }));
vi.mock("../kit/gpu", () => ({
  backdropBlurAllowed: () => gpu.on,
  watchBlurFrames: (onSlow: () => void) => {
    gpu.slow = onSlow;
    return () => (gpu.slow = null);
  },
}));
const { QuickSwitcher } = await import("./QuickSwitcher");

const NOTES = indexNotes([{ rel_path: "Home.md", abs_path: "/v/Home.md", name: "Home", content: "Start here." }]);

afterEach(() => {
  cleanup();
  gpu.slow = null;
});

describe("the quick switcher's backdrop", () => {
  it.each([
    [true, "blur", true],
    [false, "tint", false],
  ])("with a graphics processor %s: %s", (onGpu, kind, blurred) => {
    gpu.on = onGpu;
    render(<QuickSwitcher notes={NOTES} onOpen={() => {}} onClose={() => {}} />);
    const backdrop = screen.getByTestId("quick-switcher");
    expect(backdrop.getAttribute("data-backdrop")).toBe(kind);
    // The navy tint at 40 % is there either way; the slight blur only with a graphics processor.
    expect(backdrop.className).toContain("bg-navy/40");
    expect(backdrop.className.includes("backdrop-blur-sm")).toBe(blurred);
    // Only a blur has its frames watched.
    expect(gpu.slow !== null).toBe(blurred);
  });

  it("drops the blur when its frames come slowly", () => {
    gpu.on = true;
    render(<QuickSwitcher notes={NOTES} onOpen={() => {}} onClose={() => {}} />);
    const backdrop = screen.getByTestId("quick-switcher");
    expect(backdrop.getAttribute("data-backdrop")).toBe("blur");
    act(() => gpu.slow!());
    expect(backdrop.getAttribute("data-backdrop")).toBe("tint");
    expect(backdrop.className).not.toContain("backdrop-blur-sm");
    expect(gpu.slow).toBeNull();
  });
});
