import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { SparkMark } from "./SparkMark";
import { MotionProvider, useMotion } from "./MotionProvider";
import { EmptyState } from "./EmptyState";
import { MarkProvider } from "./MarkProvider";
import { StubMark } from "./StubMark";
import type { MarkState } from "./marks";

// A controllable stand-in for the system's reduced-motion preference.
function fakeReducedMotion(initial: boolean) {
  let matches = initial;
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return matches;
    },
    media: "(prefers-reduced-motion: reduce)",
    addEventListener: (_type: string, l: () => void) => listeners.add(l),
    removeEventListener: (_type: string, l: () => void) => listeners.delete(l),
  };
  Object.defineProperty(window, "matchMedia", { configurable: true, writable: true, value: () => query });
  return {
    set(value: boolean) {
      matches = value;
      act(() => listeners.forEach((l) => l()));
    },
  };
}

afterEach(() => {
  cleanup();
  delete (window as { matchMedia?: unknown }).matchMedia;
});

function spark(container: HTMLElement): HTMLElement {
  const el = container.querySelector<HTMLElement>(".amp-spark");
  if (!el) throw new Error("no spark drawn");
  return el;
}

describe("SparkMark", () => {
  it.each<[MarkState, string]>([
    ["idle-breathe", "Spark"],
    ["blink", "Spark"],
    ["dart", "Spark pointing you somewhere"],
    ["celebrate-burst", "Success"],
    ["think", "Working"],
    ["shy", "Spark"],
    ["point", "Spark pointing the way"],
  ])("%s reads as “%s” when not decorative", (state, label) => {
    const { container } = render(<SparkMark state={state} decorative={false} />);
    const el = screen.getByRole("img", { name: label });
    expect(el).toBe(spark(container));
    expect(el.getAttribute("data-amp-spark")).toBe(state);
    expect(el.classList.contains(`amp-spark--${state}`)).toBe(true);
  });

  it("is hidden from assistive technology by default, and takes a given label", () => {
    const { container, rerender } = render(<SparkMark state="think" />);
    expect(screen.queryByRole("img")).toBeNull();
    expect(spark(container).getAttribute("aria-hidden")).toBe("true");
    rerender(<SparkMark state="think" decorative={false} label="Loading notes" />);
    expect(screen.getByRole("img", { name: "Loading notes" })).toBeTruthy();
  });

  it("sizes itself and scales its movement by the dial", () => {
    const { container, rerender } = render(<SparkMark state="dart" dial={2} size={48} />);
    const el = spark(container);
    expect(el.className).toBe("amp-spark amp-spark--dart amp-spark--dial-2");
    expect(el.style.width).toBe("48px");
    expect(el.style.getPropertyValue("--amp-spark-size")).toBe("48px");
    expect(el.style.getPropertyValue("--amp-k")).toBe("0.6");
    rerender(<SparkMark state="dart" dial={1} size={48} />);
    expect(el.style.getPropertyValue("--amp-k")).toBe("0.28");
    rerender(<SparkMark state="dart" size={48} />);
    expect(el.style.getPropertyValue("--amp-k")).toBe("1");
    expect(el.className).toContain("amp-spark--dial-3");
    expect(el.querySelector(".amp-spark__glow")).not.toBeNull();
  });

  it("draws the tile, eight rays, the star body, the satellite and the pointer", () => {
    const { container } = render(<SparkMark />);
    const svg = spark(container).querySelector("svg")!;
    expect(svg.getAttribute("viewBox")).toBe("0 0 64 64");
    const tile = svg.querySelector(".amp-spark__tile")!;
    expect(["x", "y", "width", "height", "rx"].map((a) => tile.getAttribute(a))).toEqual(["3", "3", "58", "58", "16"]);
    const rays = [...svg.querySelectorAll(".amp-spark__rays line")].map((l) =>
      ["x1", "y1", "x2", "y2"].map((a) => Number(l.getAttribute(a))),
    );
    expect(rays).toHaveLength(8);
    expect(rays[0]).toEqual([62, 32, 74, 32]);
    expect(rays[2]).toEqual([32, 62, 32, 74]);
    expect(rays[5][0]).toBeCloseTo(32 - 30 * Math.SQRT1_2, 2);
    expect(svg.querySelector(".amp-spark__body")!.getAttribute("d")).toBe(
      "M32 5 Q37 27 59 32 Q37 37 32 59 Q27 37 5 32 Q27 27 32 5 Z",
    );
    const sat = svg.querySelector(".amp-spark__satellite")!;
    expect(["cx", "cy", "r"].map((a) => sat.getAttribute(a))).toEqual(["32", "7", "3.5"]);
    expect(svg.querySelector(".amp-spark__pointer")!.getAttribute("d")).toMatch(/^M50 49 l12 4 l-4 -12/);
  });

  it("stands still at dial 0 and, followed live, under reduced motion", () => {
    const media = fakeReducedMotion(false);
    const { container, rerender } = render(<SparkMark state="celebrate-burst" dial={0} />);
    const el = spark(container);
    expect(el.classList.contains("amp-spark--still")).toBe(true);
    expect(el.querySelector(".amp-spark__glow")).toBeNull();
    expect(el.style.getPropertyValue("--amp-k")).toBe("0");

    rerender(<SparkMark state="celebrate-burst" dial={3} />);
    expect(el.classList.contains("amp-spark--still")).toBe(false);
    media.set(true);
    expect(el.classList.contains("amp-spark--still")).toBe(true);
    expect(el.querySelector(".amp-spark__glow")).toBeNull();
    media.set(false);
    expect(el.classList.contains("amp-spark--still")).toBe(false);
  });
});

describe("MotionProvider", () => {
  function DialProbe({ own }: { own?: number }) {
    const { dial, reducedMotion } = useMotion(own);
    return <output data-testid="probe">{`${dial}/${reducedMotion}`}</output>;
  }

  it("writes the dial on the document root and restores the previous value when it goes", () => {
    const root = document.documentElement;
    root.setAttribute("data-amp", "1");
    const { rerender, unmount } = render(<MotionProvider dial={2} />);
    expect(root.getAttribute("data-amp")).toBe("2");
    rerender(<MotionProvider dial={3} />);
    expect(root.getAttribute("data-amp")).toBe("3");
    unmount();
    expect(root.getAttribute("data-amp")).toBe("1");

    root.removeAttribute("data-amp");
    render(<MotionProvider dial={0} />).unmount();
    expect(root.hasAttribute("data-amp")).toBe(false);
  });

  it("writes the dial on a given target instead", () => {
    const target = document.createElement("section");
    const { unmount } = render(<MotionProvider dial={1} target={target} />);
    expect(target.getAttribute("data-amp")).toBe("1");
    expect(document.documentElement.hasAttribute("data-amp")).toBe(false);
    unmount();
    expect(target.hasAttribute("data-amp")).toBe(false);
  });

  it.each([
    ["no provider", undefined, undefined, "0/false"],
    ["the provider's dial", 2, undefined, "2/false"],
    ["a component's own dial", 2, 3, "3/false"],
  ])("gives %s", (_case, provided, own, expected) => {
    const probe = <DialProbe own={own} />;
    render(provided === undefined ? probe : <MotionProvider dial={provided}>{probe}</MotionProvider>);
    expect(screen.getByTestId("probe").textContent).toBe(expected);
  });
});

describe("EmptyState", () => {
  const withSpark = (ui: ReactNode) => <MarkProvider component={SparkMark}>{ui}</MarkProvider>;

  it("shows skeleton bars, the mark in the named state, the title, body and action", () => {
    const { container } = render(
      withSpark(<EmptyState ghost mark="shy" title="Nothing here" body="Try again" action={<button>Go</button>} />),
    );
    const root = container.querySelector<HTMLElement>("[data-amp-empty]")!;
    expect(root.getAttribute("data-amp-tone")).toBe("neutral");
    expect(root.classList.contains("amp-empty")).toBe(true);
    const bars = [...root.querySelectorAll<HTMLElement>(".amp-skeleton__bar")].map((b) => b.style.width);
    expect(bars).toEqual(["70%", "90%", "55%"]);
    const mark = root.querySelector<HTMLElement>("[data-amp-spark]")!;
    expect(mark.getAttribute("data-amp-spark")).toBe("shy");
    expect(mark.style.width).toBe("44px");
    expect(root.textContent).toBe("Nothing hereTry againGo");
  });

  it.each([
    ["no mark given", undefined, "idle-breathe"],
    ["mark true", true, "idle-breathe"],
    ["an unknown state", "dance", "idle-breathe"],
    ["mark false", false, null],
  ])("with %s draws %s", (_case, mark, state) => {
    const { container } = render(withSpark(<EmptyState title="T" mark={mark} tone="warn" />));
    const drawn = container.querySelector("[data-amp-spark]");
    expect(drawn ? drawn.getAttribute("data-amp-spark") : null).toBe(state);
    expect(container.querySelector("[data-amp-empty]")!.getAttribute("data-amp-tone")).toBe("warn");
  });

  it("draws the stub mark until a mark component is installed", () => {
    const { container } = render(<EmptyState title="T" />);
    const stub = container.querySelector<HTMLElement>("[data-amp-stub-mark]")!;
    expect(stub.style.width).toBe("44px");
    expect((stub.firstElementChild as HTMLElement).style.width).toBe("10px");
    cleanup();
    const small = render(<StubMark size={10} />).container.querySelector<HTMLElement>("[data-amp-stub-mark]")!;
    expect((small.firstElementChild as HTMLElement).style.width).toBe("4px");
  });
});
