import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QuickSwitcher } from "./QuickSwitcher";
import { indexNotes } from "../notes/note_index";
import { MarkProvider } from "../kit/MarkProvider";
import { SparkMark } from "../kit/SparkMark";
import type { VaultNote } from "../notes/types";

function vault(entries: [string, string][]): VaultNote[] {
  return indexNotes(
    entries.map(([rel, content]) => ({
      rel_path: rel,
      abs_path: "/v/" + rel,
      name: rel.split("/").pop()!.replace(/\.md$/, ""),
      content,
    })),
  );
}

const NOTES = vault([
  ["Areas/Plan.md", "---\ntags: [strategy]\n---\nThe q3 plan."],
  ["Areas/Planning Notes.md", "Old notes."],
  ["Home.md", "Start here. We plan."],
  ["People/Ada.md", "Ada plans the roadmap."],
]);
const MANY = vault(Array.from({ length: 25 }, (_, i) => [`n/Note ${String(i).padStart(2, "0")}.md`, "text"]));

let scrolled: { el: Element; arg: unknown }[] = [];
// The window's idle callbacks, run when a test says the window is idle.
let idle: Map<number, () => void>;
const goIdle = () =>
  act(() => {
    const due = [...idle.values()];
    idle.clear();
    for (const run of due) run();
  });
beforeEach(() => {
  scrolled = [];
  idle = new Map();
  let next = 0;
  vi.stubGlobal("requestIdleCallback", (run: () => void) => (idle.set(++next, run), next));
  vi.stubGlobal("cancelIdleCallback", (id: number) => idle.delete(id));
  Element.prototype.scrollIntoView = function (arg?: boolean | ScrollIntoViewOptions) {
    scrolled.push({ el: this, arg });
  };
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView;
});

function open(notes: VaultNote[]) {
  const onOpen = vi.fn();
  const onClose = vi.fn();
  render(
    <MarkProvider component={SparkMark}>
      <QuickSwitcher notes={notes} onOpen={onOpen} onClose={onClose} />
    </MarkProvider>,
  );
  return { onOpen, onClose, input: screen.getByPlaceholderText("Jump to a note…") as HTMLInputElement };
}

const rowNames = () => screen.queryAllByTestId("quick-switcher-row").map((r) => r.querySelector("div > div")!.textContent);
const selectedName = () => screen.getByRole("option", { selected: true }).querySelector("div > div")!.textContent;
const press = (key: string) => fireEvent.keyDown(window, { key });

describe("QuickSwitcher", () => {
  it.each([["an empty query", ""], ["a blank query", "   "]])("lists the first 20 notes in load order for %s", (_c, q) => {
    const { input } = open(MANY);
    fireEvent.change(input, { target: { value: q } });
    goIdle();
    expect(rowNames()).toEqual(MANY.slice(0, 20).map((n) => n.name));
    expect(selectedName()).toBe("Note 00");
  });

  it("draws the rows in sight for a new query and the rest when idle, scrolled or reached", () => {
    const hits = vault(Array.from({ length: 40 }, (_, i) => [`n/Note ${String(i).padStart(2, "0")}.md`, "text"]));
    const names = hits.map((n) => n.name);
    // jsdom's window is 768 px high: the list shows at most 384 px, rows are at least 36.
    const inSight = 12;
    const { input } = open(hits);
    const typed = (q: string) => fireEvent.change(input, { target: { value: q } });

    typed("note");
    expect(rowNames()).toEqual(names.slice(0, inSight));
    goIdle();
    expect(rowNames()).toEqual(names);

    // A new query starts again from the rows in sight, which its idle moment completes.
    typed("note ");
    expect(rowNames()).toEqual(names.slice(0, inSight));
    fireEvent.scroll(screen.getByTestId("quick-switcher-list"));
    expect(rowNames()).toEqual(names);

    typed("not");
    for (let i = 1; i < inSight; i++) press("ArrowDown");
    expect([selectedName(), rowNames().length]).toEqual([names[inSight - 1], inSight]);
    press("ArrowDown");
    expect([selectedName(), rowNames()]).toEqual([names[inSight], names]);
    expect(press("Enter")).toBe(false);
  });

  it("reads a long search in slices: the last hits stay up meanwhile, and Enter opens the query's own hit", async () => {
    // Only the last note holds the word, so every body is read; the clock runs fast, so
    // each slice ends at its first look.
    const notes = vault(Array.from({ length: 300 }, (_, i) => [`n/Note ${String(i).padStart(3, "0")}.md`, i === 299 ? "a zebra" : "text"]));
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (now += 50));
    try {
      const { input, onOpen } = open(notes);
      const busy = () => screen.getByTestId("quick-switcher-list").getAttribute("aria-busy");
      const settled = () => waitFor(() => expect(busy()).toBeNull());
      fireEvent.change(input, { target: { value: "note 00" } });
      await settled();
      const earlier = rowNames();
      expect(earlier[0]).toBe("Note 000");

      fireEvent.change(input, { target: { value: "zebra" } });
      expect([busy(), rowNames()]).toEqual(["true", earlier]);
      await settled();
      expect(rowNames()).toEqual(["Note 299"]);

      fireEvent.change(input, { target: { value: "note 00" } });
      expect([busy(), ...rowNames()]).toEqual(["true", "Note 299"]);
      press("Enter");
      expect(onOpen).toHaveBeenCalledWith(notes[0]);
    } finally {
      vi.restoreAllMocks();
    }
  });

  it("takes the focus and shows each row's name and path without .md", () => {
    const { input } = open(NOTES);
    expect(document.activeElement).toBe(input);
    expect(screen.getByText("ESC")).toBeTruthy();
    const first = screen.getAllByTestId("quick-switcher-row")[0];
    expect(first.textContent).toBe("PlanAreas/Plan");
  });

  it("ranks hits with the keyword search and reselects the first row when the query changes", () => {
    const { input } = open(NOTES);
    fireEvent.change(input, { target: { value: "plan" } });
    expect(rowNames()).toEqual(["Plan", "Planning Notes", "Home", "Ada"]);
    press("ArrowDown");
    press("ArrowDown");
    expect(selectedName()).toBe("Home");
    fireEvent.change(input, { target: { value: "plan q3" } });
    expect(rowNames()).toEqual(["Plan"]);
    expect(selectedName()).toBe("Plan");
  });

  it("moves the selection with Up and Down, stopping at either end, and suppresses their defaults", () => {
    open(NOTES);
    expect(press("ArrowUp")).toBe(false);
    expect(selectedName()).toBe("Plan");
    for (let i = 0; i < 5; i++) expect(press("ArrowDown")).toBe(false);
    expect(selectedName()).toBe("Ada");
    expect(press("ArrowUp")).toBe(false);
    expect(selectedName()).toBe("Home");
    expect(press("x")).toBe(true);
  });

  it("scrolls the selected row into view with the least movement", () => {
    open(NOTES);
    press("ArrowDown");
    const last = scrolled[scrolled.length - 1];
    expect(last.arg).toEqual({ block: "nearest" });
    expect((last.el as HTMLElement).getAttribute("aria-selected")).toBe("true");
    expect(last.el.textContent).toBe("Planning NotesAreas/Planning Notes");
  });

  it("opens the selected note with Enter and closes", () => {
    const { onOpen, onClose } = open(NOTES);
    press("ArrowDown");
    expect(press("Enter")).toBe(false);
    expect(onOpen).toHaveBeenCalledWith(NOTES[1]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("closes with Escape", () => {
    const { onOpen, onClose } = open(NOTES);
    expect(press("Escape")).toBe(false);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onOpen).not.toHaveBeenCalled();
  });

  it("selects on hover and opens on click", () => {
    const { onOpen, onClose } = open(NOTES);
    const rows = screen.getAllByTestId("quick-switcher-row");
    fireEvent.mouseMove(rows[2]);
    expect(selectedName()).toBe("Home");
    expect(rows[2].querySelector("[data-testid=quick-switcher-enter-mark]")).not.toBeNull();
    expect(rows[0].querySelector("[data-testid=quick-switcher-enter-mark]")).toBeNull();
    fireEvent.click(rows[3]);
    expect(onOpen).toHaveBeenCalledWith(NOTES[3]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("closes on a backdrop click but not on a click in the card", () => {
    const { onClose } = open(NOTES);
    fireEvent.mouseDown(screen.getByTestId("quick-switcher-card"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId("quick-switcher"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("shows the shy empty state with no hits, where Enter does nothing", () => {
    const { input, onOpen, onClose } = open(NOTES);
    fireEvent.change(input, { target: { value: "#sales" } });
    expect(rowNames()).toEqual([]);
    const empty = screen.getByTestId("quick-switcher-list").querySelector("[data-amp-empty]")!;
    expect(empty.querySelector("[data-amp-spark]")!.getAttribute("data-amp-spark")).toBe("shy");
    expect(screen.getByText("No notes match “#sales”")).toBeTruthy();
    expect(
      screen.getByText("Try fewer or different words — search looks across note titles and folder paths."),
    ).toBeTruthy();
    expect(press("Enter")).toBe(false);
    expect(press("ArrowDown")).toBe(false);
    expect(onOpen).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });
});
