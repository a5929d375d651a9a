import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { WelcomeCard } from "./WelcomeCard";
import { MilestoneNotice } from "./MilestoneNotice";
import { MotionProvider } from "./MotionProvider";
import { MarkProvider } from "./MarkProvider";
import { SparkMark } from "./SparkMark";
import { burstClock } from "./milestone";

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  burstClock.reset();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

/** A later run of the application: local storage survives, session storage does not. */
function nextRun() {
  cleanup();
  sessionStorage.clear();
}

describe("WelcomeCard", () => {
  const card = (props: Partial<Parameters<typeof WelcomeCard>[0]> = {}) => (
    <WelcomeCard id="home" title="Welcome" body="Read on the left." {...props} />
  );
  const shown = () => screen.queryByRole("region", { name: "Welcome" }) !== null;

  it("shows throughout the first run, then hides in later runs", () => {
    render(card());
    expect(shown()).toBe(true);
    expect(localStorage.getItem("amp:welcome:home")).toBe("seen");
    expect(sessionStorage.getItem("amp:welcome:home:session")).toBe("1");

    cleanup(); // the view is rebuilt in the same run
    render(card());
    expect(shown()).toBe(true);

    nextRun();
    render(card());
    expect(shown()).toBe(false);
  });

  it("shows in every run until dismissed when not limited to the first session", () => {
    render(card({ firstSessionOnly: false }));
    nextRun();
    render(card({ firstSessionOnly: false }));
    expect(shown()).toBe(true);
  });

  it("never shows again once dismissed", () => {
    const onDismiss = vi.fn();
    render(card({ onDismiss }));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(shown()).toBe(false);
    expect(onDismiss).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem("amp:welcome:home")).toBe("dismissed");

    cleanup(); // same run, session flag still present
    render(card({ firstSessionOnly: false }));
    expect(shown()).toBe(false);
  });

  it("shows when storage cannot be read or written", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("storage disabled");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("storage disabled");
    });
    render(card());
    expect(shown()).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(shown()).toBe(false);
  });

  it("offers the next step as a button or a link, and stays open after it", () => {
    const onClick = vi.fn();
    render(card({ nextStep: { label: "Show me around", onClick } }));
    fireEvent.click(screen.getByRole("button", { name: "Show me around" }));
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(shown()).toBe(true);

    cleanup();
    render(card({ nextStep: { label: "Read the guide", href: "#guide" } }));
    expect(screen.getByRole("link", { name: "Read the guide" }).getAttribute("href")).toBe("#guide");
  });

  it.each([
    ["dial 2", 2, true, "point"],
    ["dial 1", 1, true, null],
    ["showMark off", 3, false, null],
  ])("with %s draws the mark: %s", (_case, dial, showMark, state) => {
    const { container } = render(
      <MarkProvider component={SparkMark}>
        <MotionProvider dial={dial}>{card({ showMark })}</MotionProvider>
      </MarkProvider>,
    );
    const mark = container.querySelector<HTMLElement>("[data-amp-spark]");
    expect(mark ? mark.getAttribute("data-amp-spark") : null).toBe(state);
    if (mark) expect(mark.style.width).toBe("36px");
  });
});

describe("MilestoneNotice", () => {
  const rungOf = (container: HTMLElement) =>
    container.querySelector("[data-amp-milestone]")!.getAttribute("data-amp-rung");

  it("bursts for the first accented milestone and only ticks for a second within 4 seconds", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(10_000);
    const onCelebrate = vi.fn();
    const first = render(<MilestoneNotice kind="exceptional-recognised" id="a" dial={3} onCelebrate={onCelebrate} />);
    expect(rungOf(first.container)).toBe("2");
    expect(first.container.querySelector("[data-amp-burst]")).not.toBeNull();

    vi.setSystemTime(13_999);
    const second = render(<MilestoneNotice kind="exceptional-recognised" id="b" dial={3} onCelebrate={onCelebrate} />);
    expect(rungOf(second.container)).toBe("1");
    expect(second.container.querySelector("[data-amp-burst]")).toBeNull();

    vi.setSystemTime(14_000);
    const third = render(<MilestoneNotice kind="exceptional-recognised" id="c" dial={3} onCelebrate={onCelebrate} />);
    expect(rungOf(third.container)).toBe("2");
    expect(onCelebrate.mock.calls).toEqual([
      ["exceptional-recognised", 2],
      ["exceptional-recognised", 1],
      ["exceptional-recognised", 2],
    ]);
  });

  it("shows a stored milestone at rung 0 and celebrates nothing", () => {
    localStorage.setItem("amp:milestone:first-vault", "1");
    const onCelebrate = vi.fn();
    const { container } = render(
      <MilestoneNotice kind="capability-unlocked" id="first-vault" title="Vault connected" message="Live." onCelebrate={onCelebrate} dial={3} />,
    );
    expect(rungOf(container)).toBe("0");
    expect(onCelebrate).not.toHaveBeenCalled();
    const status = screen.getByRole("status");
    expect(status.textContent).toBe("Vault connected" + "Live.");
    expect(status.getAttribute("data-amp-moment")).toBe("capability-unlocked");
    expect(status.hasAttribute("data-amp-accent")).toBe(false);
  });

  it("stores its flag under its kind without an id, so it celebrates once", () => {
    const onCelebrate = vi.fn();
    const first = render(<MilestoneNotice kind="time-saved" dial={2} onCelebrate={onCelebrate} />);
    expect(rungOf(first.container)).toBe("1");
    expect(localStorage.getItem("amp:milestone:time-saved")).toBe("1");
    expect(screen.getByRole("status").textContent).toBe("Time saved");
    cleanup();
    const again = render(<MilestoneNotice kind="time-saved" dial={2} onCelebrate={onCelebrate} />);
    expect(rungOf(again.container)).toBe("0");
    expect(onCelebrate).toHaveBeenCalledTimes(1);
  });

  it("celebrates every showing with oncePer always, whatever is stored", () => {
    localStorage.setItem("amp:milestone:x", "1");
    const onCelebrate = vi.fn();
    for (let i = 0; i < 2; i++) {
      const { container } = render(
        <MilestoneNotice kind="decision-improved" id="x" accent oncePer="always" dial={2} onCelebrate={onCelebrate} />,
      );
      expect(rungOf(container)).toBe("2");
      expect(container.querySelector("[data-amp-milestone]")!.hasAttribute("data-amp-accent")).toBe(true);
      cleanup();
    }
    expect(onCelebrate.mock.calls).toEqual([
      ["decision-improved", 2],
      ["decision-improved", 2],
    ]);
  });

  it("has rung 0 under the provider's dial 0 but still records the milestone", () => {
    const onCelebrate = vi.fn();
    const { container } = render(
      <MotionProvider dial={0}>
        <MilestoneNotice kind="exceptional-recognised" id="still" onCelebrate={onCelebrate} />
      </MotionProvider>,
    );
    expect(rungOf(container)).toBe("0");
    expect(onCelebrate).not.toHaveBeenCalled();
    expect(localStorage.getItem("amp:milestone:still")).toBe("1");
  });
});
