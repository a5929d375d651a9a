import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { indexNotes } from "../notes/note_index";

const gpu = vi.hoisted(() => ({ on: false }));
vi.mock("../kit/gpu", () => ({ drawsOnGpu: () => gpu.on }));
const { QuickSwitcher } = await import("./QuickSwitcher");

const NOTES = indexNotes([{ rel_path: "Home.md", abs_path: "/v/Home.md", name: "Home", content: "Start here." }]);

afterEach(cleanup);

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
  });
});
