import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useRef } from "react";
import { buildBacklinks, outgoingLinks } from "../notes/note_index";
import { ConnectionsGraph } from "./ConnectionsGraph";
import { FrontMatterCard } from "./FrontMatterCard";
import { LinkPanel } from "./LinkPanel";
import { NoteView } from "./NoteView";
import { PageOutline } from "./PageOutline";
import { makeNotes, makeVault, VAULT } from "./test_notes";

vi.mock("../bridge/invoke", () => ({ openExternal: vi.fn() }));
vi.mock("../bridge/commands", () => ({ commandApi: { readAsset: () => new Promise(() => {}) } }));

afterEach(cleanup);

const vault = makeVault({
  "People/Ann Lee.md": "---\nrole: CEO\n---\nAnn",
  "Strategy/Rocks/Q3 Plan.md": [
    "---",
    "title: Q3 Plan",
    "type: rock",
    "status: Closed-Won",
    "tags: [ops, '#focus']",
    "owner: '[[Ann Lee]]'",
    "reviewer: \"\\\"[[Ann Lee]]\\\"\"",
    "sponsor: [[Ann Lee]]",
    "review_date: 2026-03-01",
    "budget: ~",
    "---",
    "## Goals",
    "See [[Ann Lee]].",
    "### Details",
    "More.",
  ].join("\n"),
  "Home.md": "[[Q3 Plan]]",
});
const [ann, plan, home] = vault.notes;

describe("FrontMatterCard", () => {
  it("draws nothing for a note whose front matter holds only a title", () => {
    const { container } = render(
      <FrontMatterCard fm={{ title: "Just a title" }} linkIndex={vault.index} onOpenNote={vi.fn()} />,
    );
    expect(container.innerHTML).toBe("");
  });

  it("shows badges, tags and labelled entries; whole wiki-link texts open notes", () => {
    const onOpenNote = vi.fn();
    const { container } = render(<FrontMatterCard fm={plan.frontmatter} linkIndex={vault.index} onOpenNote={onOpenNote} />);
    const card = within(container);
    expect(card.getByText("rock")).toBeTruthy();
    expect(card.getByText("Closed-Won").className).toContain("emerald");
    expect(["#ops", "##focus"].map((t) => card.getByText(t) !== null)).toEqual([true, true]);
    const labels = [...container.querySelectorAll("dt")].map((d) => d.textContent);
    expect(labels).toEqual(["Owner", "Reviewer", "Sponsor", "Review Date", "Budget"]);
    const values = [...container.querySelectorAll("dd")];
    // Quoted in YAML, with or without quotes inside the text: a link to Ann Lee.
    for (const dd of values.slice(0, 2)) {
      const a = dd.querySelector("a")!;
      expect([a.textContent, a.className, a.getAttribute("title")]).toEqual(["Ann Lee", "wikilink", "People/Ann Lee.md"]);
      fireEvent.click(a);
    }
    expect(onOpenNote.mock.calls).toEqual([[ann], [ann]]);
    // Unquoted, YAML reads a list holding a list: nested chips, no link.
    expect(values[2].querySelector("a")).toBeNull();
    expect(values[2].textContent).toBe("Ann Lee");
    expect(values[2].querySelectorAll(".fm-chip .fm-chip")).toHaveLength(1);
    expect(values[3].textContent).toBe("2026-03-01");
    expect(values[4].textContent).toBe("—");
  });

  it("draws the dark band even when it is empty, and a missing link as missing", () => {
    const { container } = render(
      <FrontMatterCard fm={{ lead: "[[Nobody]]" }} linkIndex={vault.index} onOpenNote={vi.fn()} />,
    );
    expect(container.querySelector(".bg-navy")).not.toBeNull();
    const a = container.querySelector("a")!;
    expect([a.className, a.getAttribute("title")]).toEqual(["wikilink wikilink-missing", "Not found: Nobody"]);
  });
});

describe("LinkPanel", () => {
  it("lists backlinks and outgoing links with names and paths; a click opens", () => {
    const onOpenNote = vi.fn();
    render(<LinkPanel backlinks={[home]} outgoing={[ann, plan]} onOpenNote={onOpenNote} />);
    expect(screen.getByText("Linked from (1)")).toBeTruthy();
    expect(screen.getByText("Links to (2)")).toBeTruthy();
    expect(screen.getByText("Strategy/Rocks/Q3 Plan")).toBeTruthy();
    fireEvent.click(screen.getByText("People/Ann Lee"));
    expect(onOpenNote).toHaveBeenCalledWith(ann);
  });

  it("leaves out an empty section, and draws nothing with neither", () => {
    const { container, rerender } = render(<LinkPanel backlinks={[]} outgoing={[ann]} onOpenNote={vi.fn()} />);
    expect(container.textContent).not.toContain("Linked from");
    rerender(<LinkPanel backlinks={[]} outgoing={[]} onOpenNote={vi.fn()} />);
    expect(container.innerHTML).toBe("");
  });
});

describe("ConnectionsGraph", () => {
  const many = makeNotes(Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`Note ${i}.md`, ""])));

  it.each([
    [12, "+2 more connections"],
    [11, "+1 more connection"],
    [10, null],
  ])("with %i neighbours shows ten and the line %s", (count, line) => {
    const { container } = render(<ConnectionsGraph outgoing={many.slice(0, count)} backlinks={[]} onOpenNote={vi.fn()} />);
    expect(container.querySelectorAll("g[role=button]")).toHaveLength(10);
    expect(container.querySelector("p")?.textContent ?? null).toBe(line);
  });

  it("colours by direction and opens a neighbour on click", () => {
    const onOpenNote = vi.fn();
    const { container } = render(<ConnectionsGraph outgoing={[ann]} backlinks={[home, ann]} onOpenNote={onOpenNote} />);
    expect(screen.getByText("Connections")).toBeTruthy();
    const dots = [...container.querySelectorAll("g[role=button] circle")].map((c) => c.getAttribute("fill"));
    const lines = [...container.querySelectorAll("line")].map((l) => l.getAttribute("stroke"));
    expect(dots).toEqual(["#facc15", "#94a3b8"]);
    expect(lines).toEqual(["#fde68a", "#cbd5e1"]);
    const centre = [...container.querySelectorAll("svg > circle")].map((c) => [c.getAttribute("r"), c.getAttribute("fill")]);
    expect(centre).toEqual([["9", "#091432"]]);
    fireEvent.click(screen.getByRole("button", { name: "Home" }));
    expect(onOpenNote).toHaveBeenCalledWith(home);
  });

  it("draws nothing without neighbours", () => {
    const { container } = render(<ConnectionsGraph outgoing={[]} backlinks={[]} onOpenNote={vi.fn()} />);
    expect(container.innerHTML).toBe("");
  });
});

// A scroll area holding an article; heading positions come from the stubbed layout.
function Outlined({ html }: { html: string }) {
  const articleRef = useRef<HTMLElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  return (
    <div>
      <div ref={scrollRef} data-testid="scroller">
        <article ref={articleRef} dangerouslySetInnerHTML={{ __html: html }} />
      </div>
      <PageOutline articleRef={articleRef} scrollRef={scrollRef} noteKey="k" />
    </div>
  );
}

describe("PageOutline", () => {
  let tops: Record<string, number> = {};
  beforeEach(() => {
    tops = {};
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const top = this.id in tops ? tops[this.id] : 0;
      return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it("draws nothing for a single heading", () => {
    const { container } = render(<Outlined html='<h2 id="a">A</h2><h3>No id</h3>' />);
    expect(container.querySelector("nav")).toBeNull();
  });

  it("indents by level, marks the heading being read and follows scrolling", () => {
    tops = { a: 40, b: 300, c: 900 };
    render(<Outlined html='<h2 id="a">Alpha</h2><p>x</p><h3 id="b">Beta</h3><h5 id="e">Five</h5><h2 id="c">Gamma</h2>' />);
    expect(screen.getByText("On this page")).toBeTruthy();
    const entries = screen.getAllByRole("button");
    expect(entries.map((b) => [b.textContent, b.style.paddingLeft])).toEqual([
      ["Alpha", "12px"],
      ["Beta", "24px"],
      ["Gamma", "12px"],
    ]);
    expect(entries.map((b) => b.getAttribute("aria-current"))).toEqual(["location", null, null]);
    tops.a = -400;
    tops.b = 100;
    tops.c = 500;
    fireEvent.scroll(screen.getByTestId("scroller"));
    expect(entries.map((b) => b.getAttribute("aria-current"))).toEqual([null, "location", null]);
  });

  it("scrolls a clicked heading smoothly to the top, keeping its margin", () => {
    tops = { a: 0, b: 700 };
    render(<Outlined html='<h1 id="a">A</h1><h2 id="b">B</h2>' />);
    const scroller = screen.getByTestId("scroller");
    scroller.scrollTop = 50;
    const scrollTo = vi.fn();
    scroller.scrollTo = scrollTo as typeof scroller.scrollTo;
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    screen.getByRole("button", { name: "B" }).dispatchEvent(click);
    expect(scrollTo).toHaveBeenCalledExactlyOnceWith({ top: 50 + 700 - 90, behavior: "smooth" });
    expect(window.location.hash).toBe("");
  });

  it("collects again when the note's content is redrawn in place", async () => {
    const { rerender } = render(<Outlined html='<h2 id="a">A</h2><h2 id="b">B</h2>' />);
    expect(screen.getAllByRole("button")).toHaveLength(2);
    rerender(<Outlined html='<h2 id="a">A</h2>' />);
    await waitFor(() => expect(screen.queryByText("On this page")).toBeNull());
  });
});

describe("NoteView", () => {
  const backlinks = buildBacklinks(vault.notes, vault.index);

  function page(overrides: Partial<Parameters<typeof NoteView>[0]> = {}) {
    const handlers = { onToggleFavorite: vi.fn(), onOpenNote: vi.fn(), onOpenFolder: vi.fn(), onEdit: vi.fn() };
    const view = render(
      <NoteView
        note={plan}
        vaultPath={VAULT}
        linkIndex={vault.index}
        backlinks={backlinks.get(plan.abs_path) ?? []}
        outgoing={outgoingLinks(plan, vault.index)}
        isFavorite={false}
        {...handlers}
        {...overrides}
      />,
    );
    return { ...handlers, view };
  }

  it("composes header, title, card, body, outline, links and graph", async () => {
    const { onOpenFolder, onEdit, onToggleFavorite, onOpenNote } = page();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Q3 Plan");
    fireEvent.click(screen.getByRole("button", { name: "Rocks" }));
    fireEvent.click(screen.getByRole("button", { name: "Strategy" }));
    expect(onOpenFolder.mock.calls).toEqual([["Strategy/Rocks"], ["Strategy"]]);
    expect(screen.getByTitle("Add favorite")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Add favorite"));
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    expect([onToggleFavorite.mock.calls.length, onEdit.mock.calls.length]).toEqual([1, 1]);
    expect(document.querySelector(".prose-orvo h2#goals")).not.toBeNull();
    await screen.findByText("On this page");
    expect(screen.getByText("Linked from (1)")).toBeTruthy();
    expect(screen.getByText("Links to (1)")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Home" }));
    expect(onOpenNote).toHaveBeenCalledWith(home);
  });

  it("shows a favourite's star as such, and a top-level note without folder buttons", () => {
    page({ note: home, isFavorite: true, backlinks: [], outgoing: [] });
    expect(screen.getByTitle("Remove favorite")).toBeTruthy();
    expect(screen.getByRole("navigation", { name: "Folder" }).querySelectorAll("button")).toHaveLength(0);
    expect(screen.queryByText("Connections")).toBeNull();
  });
});
