import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { GuidedTour } from "./GuidedTour";
import type { Tour } from "./tour";

// Animation frames run only when the test asks for them.
let frames: FrameRequestCallback[] = [];
function nextFrame() {
  const due = frames;
  frames = [];
  act(() => due.forEach((cb) => cb(0)));
}

beforeEach(() => {
  frames = [];
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => {
    frames.push(cb);
    return frames.length;
  });
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => {});
  Object.assign(window, { innerWidth: 1024, innerHeight: 768 });
});

afterEach(() => {
  cleanup();
  document.querySelectorAll("[data-tour-id]").forEach((el) => el.remove());
  vi.restoreAllMocks();
});

function anchor(id: string, rect: { left: number; top: number; width: number; height: number }): HTMLElement {
  const el = document.createElement("button");
  el.setAttribute("data-tour-id", id);
  el.getBoundingClientRect = () => ({ ...rect, right: rect.left + rect.width, bottom: rect.top + rect.height, x: rect.left, y: rect.top, toJSON: () => ({}) });
  document.body.appendChild(el);
  return el;
}

const TOUR: Tour = {
  id: "get-started",
  title: "Show me around",
  description: "Three things.",
  steps: [
    { target: "vault", title: "Your vaults", body: "Switch here.", advance: "next" },
    { target: "search", title: "Find any note", body: "Press K.", advance: "click" },
    { target: "nav-chat", title: "Ask", body: "Chat answers.", advance: "next" },
  ],
};

const card = () => screen.getByRole("dialog", { name: "Show me around" });
const meta = () => card().querySelector(".amp-tour-card__meta")!.textContent;
const at = (el: HTMLElement) => [el.style.left, el.style.top];

describe("GuidedTour", () => {
  it("centres the card over a dimmed window while the target is missing, then moves to it", () => {
    render(<GuidedTour tour={TOUR} open />);
    expect(meta()).toBe("Show me around · 1/3");
    expect(at(card())).toEqual(["342px", "284px"]);
    expect(card().getAttribute("data-amp-tour-side")).toBe("centre");
    expect(document.querySelector("[data-amp-tour-dim]")).not.toBeNull();
    expect(document.querySelector("[data-amp-tour-frame]")).toBeNull();

    anchor("vault", { left: 16, top: 60, width: 200, height: 40 });
    nextFrame();
    const frame = document.querySelector<HTMLElement>("[data-amp-tour-frame]")!;
    expect([frame.style.left, frame.style.top, frame.style.width, frame.style.height]).toEqual(["8px", "52px", "216px", "56px"]);
    expect(at(card())).toEqual(["238px", "52px"]);
    expect(document.querySelector("[data-amp-tour-dim]")).toBeNull();
    // Only the card takes pointer input.
    const layer = document.querySelector<HTMLElement>("[data-amp-tour-layer]")!;
    expect(layer.style.pointerEvents).toBe("none");
  });

  it("walks with Next, Back and Done, and completes with the tour's id", () => {
    const onClose = vi.fn();
    const onComplete = vi.fn();
    render(<GuidedTour tour={TOUR} open onClose={onClose} onComplete={onComplete} />);
    const back = screen.getByRole("button", { name: "Back" }) as HTMLButtonElement;
    expect(back.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(meta()).toBe("Show me around · 2/3");
    expect(back.disabled).toBe(false);
    fireEvent.click(back);
    expect(meta()).toBe("Show me around · 1/3");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByRole("heading").textContent).toBe("Ask");
    expect(onComplete).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(onComplete).toHaveBeenCalledWith("get-started");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onComplete.mock.invocationCallOrder[0]).toBeLessThan(onClose.mock.invocationCallOrder[0]);
  });

  it("answers keys while open and suppresses their defaults", () => {
    const onClose = vi.fn();
    const onComplete = vi.fn();
    render(<GuidedTour tour={TOUR} open onClose={onClose} onComplete={onComplete} />);
    const press = (key: string) => fireEvent.keyDown(window, { key });
    expect(press("ArrowRight")).toBe(false);
    expect(meta()).toContain("2/3");
    expect(press("ArrowLeft")).toBe(false);
    expect(press("ArrowLeft")).toBe(false);
    expect(meta()).toContain("1/3");
    expect(press("Enter")).toBe(false);
    expect(press("Enter")).toBe(false);
    expect(meta()).toContain("3/3");
    expect(press("a")).toBe(true);
    expect(onComplete).not.toHaveBeenCalled();
    expect(press("Enter")).toBe(false);
    expect(onComplete).toHaveBeenCalledWith("get-started");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(press("Escape")).toBe(false);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("closes with Skip tour without completing", () => {
    const onClose = vi.fn();
    const onComplete = vi.fn();
    render(<GuidedTour tour={TOUR} open onClose={onClose} onComplete={onComplete} />);
    fireEvent.click(screen.getByRole("button", { name: "Skip tour" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onComplete).not.toHaveBeenCalled();
  });

  it("advances a click step when the highlighted control is clicked", () => {
    const search = anchor("search", { left: 16, top: 120, width: 200, height: 32 });
    render(<GuidedTour tour={TOUR} open />);
    fireEvent.click(search); // not a click step yet
    expect(meta()).toContain("1/3");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(card().textContent).toContain("Click the highlighted control to continue.");
    fireEvent.click(search);
    expect(meta()).toContain("3/3");
    expect(card().textContent).not.toContain("Click the highlighted control");
  });

  it("starts again at step 1 when reopened or given another tour", () => {
    const { rerender } = render(<GuidedTour tour={TOUR} open />);
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    rerender(<GuidedTour tour={TOUR} open={false} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    rerender(<GuidedTour tour={TOUR} open />);
    expect(meta()).toBe("Show me around · 1/3");

    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    const other: Tour = { ...TOUR, id: "other", title: "Other tour" };
    rerender(<GuidedTour tour={other} open />);
    expect(screen.getByRole("dialog", { name: "Other tour" }).textContent).toContain("Other tour · 1/3");
  });

  it("does not react to keys while closed", () => {
    const onClose = vi.fn();
    render(<GuidedTour tour={TOUR} onClose={onClose} />);
    expect(fireEvent.keyDown(window, { key: "Escape" })).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
  });
});
