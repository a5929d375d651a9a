import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { NoteBody } from "./NoteBody";
import { makeVault, VAULT } from "./test_notes";

vi.mock("../bridge/invoke", () => ({ openExternal: vi.fn() }));
vi.mock("../bridge/commands", () => ({ commandApi: { readAsset: () => new Promise(() => {}) } }));

const { index } = makeVault({ "Projects/Roadmap.md": "# Roadmap" });
const open = () => {};
const SMALL = { above: 200, chunkSize: 120 };
const WHOLE = { above: Number.POSITIVE_INFINITY, chunkSize: 120 };

// One section of a long note: repeated headings, a fenced block and a list with blank
// lines, raw HTML spanning blank lines, a table, a quote and links.
function section(i: number): string {
  return [
    "## Overview",
    "Text with [[Roadmap]] and [[Missing|a gap]], `code` and **bold " + i + "**.",
    "```python\ndef f():\n\n    return " + i + "\n```",
    "- first\n\n- second\n\n  continued",
    "<div class=\"note\">\n\nInside *html* " + i + "\n\n</div>",
    "| a | b |\n|---|---|\n| " + i + " | x |",
    "> quoted\n\n> again",
    "### Details " + (i % 3),
    "1. one\n2. two",
  ].join("\n\n");
}
const LONG = Array.from({ length: 8 }, (_, i) => section(i)).join("\n\n");

function show(body: string, progressive: { above: number; chunkSize: number }) {
  const view = render(<NoteBody body={body} vaultPath={VAULT} linkIndex={index} onOpenNote={open} progressive={progressive} />);
  return { root: view.container.querySelector(".prose-orvo")!, view };
}

const ids = (root: Element) => [...root.querySelectorAll("[id]")].map((e) => e.id);
// The renderer puts newline text between top-level blocks; pieces may differ there only.
const html = (root: Element) => root.innerHTML.replace(/>\n+</g, "><");

// Each appended piece schedules the next one once React has drawn it.
function finish() {
  for (let turns = 0; vi.getTimerCount() > 0; turns++) {
    if (turns > 1000) throw new Error("rendering never finished");
    act(() => vi.runOnlyPendingTimers());
  }
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("NoteBody piece by piece", () => {
  it("shows the first piece at once and ends with the same page as one render", () => {
    const whole = show(LONG, WHOLE).root;
    const expectedHtml = html(whole);
    const expectedIds = ids(whole);
    cleanup();

    const { root } = show(LONG, SMALL);
    const first = html(root);
    expect(first.length).toBeGreaterThan(0);
    expect(first.length).toBeLessThan(expectedHtml.length / 4);
    finish();
    expect(ids(root)).toEqual(expectedIds);
    expect(expectedIds).toContain("overview-7");
    expect(expectedIds).toContain("details-1-2");
    expect(html(root)).toBe(expectedHtml);
  });

  it("keeps a body with definitions that pieces would not share on one render", () => {
    const body = LONG + "\n\nSee [the ref][r] and a note[^n].\n\n[r]: https://example.com\n\n[^n]: The note.";
    const { root } = show(body, SMALL);
    expect(root.querySelector('a[href="https://example.com"]')).not.toBeNull();
    expect(root.querySelector("section[data-footnotes]")).not.toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a new body mid-way leaves only the new body", () => {
    const { root, view } = show(LONG, SMALL);
    act(() => vi.advanceTimersByTime(0));
    const other = LONG.replaceAll("Overview", "Summary");
    view.rerender(<NoteBody body={other} vaultPath={VAULT} linkIndex={index} onOpenNote={open} progressive={SMALL} />);
    finish();
    expect(root.textContent).not.toContain("Overview");
    expect(ids(root).filter((id) => id.startsWith("summary"))).toHaveLength(8);
    const whole = show(other, WHOLE).root;
    expect(html(root)).toBe(html(whole));
  });

  it("unmounting cancels the pieces still to come", () => {
    const { view } = show(LONG, SMALL);
    expect(vi.getTimerCount()).toBe(1);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
