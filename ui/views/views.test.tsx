import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BusinessOsView } from "./BusinessOsView";
import { DashboardsView } from "./DashboardsView";
import { FolderView } from "./FolderView";
import { HousekeepingView } from "./HousekeepingView";
import { PeopleView } from "./PeopleView";
import { ReviewsView } from "./ReviewsView";
import { TagsView } from "./TagsView";
import { md, vault } from "./test_notes";
import { NOTE_CARD_ROW } from "./ViewFrame";

afterEach(cleanup);

const cardPaths = (root: HTMLElement) =>
  Array.from(root.querySelectorAll<HTMLElement>("[data-testid=note-card]")).map((b) => b.dataset.path);

describe("tags", () => {
  const notes = vault({
    "a.md": md(["tags: [x, y]"]),
    "b.md": md(["tags: [x]"]),
    "c.md": md(["tags: [x, X]"]),
  });

  it("sizes pills by use and toggles the selection", () => {
    const open = vi.fn();
    render(<TagsView notes={notes} onOpenNote={open} />);
    expect(screen.getByTestId("view-subtitle").textContent).toBe("· 3 tags");
    const pill = (t: string) => screen.getByTestId("tag-cloud").querySelector<HTMLElement>(`[data-tag="${t}"]`)!;
    expect([pill("x").style.fontSize, pill("y").style.fontSize]).toEqual(["15px", `${11 + 4 / 3}px`]);
    screen.getByText("Select a tag to list its notes.");

    fireEvent.click(pill("x"));
    expect(screen.getByTestId("tag-summary").textContent).toBe("3 notes tagged #x");
    expect(pill("x").style.fontSize).toBe("12px");
    fireEvent.click(pill("y"));
    expect(screen.getByTestId("tag-summary").textContent).toBe("1 note tagged #y");
    fireEvent.click(screen.getByTestId("tag-notes").querySelector('[data-path="a.md"]')!);
    expect(open).toHaveBeenCalledWith(notes[0]);
    fireEvent.click(pill("y"));
    screen.getByText("Select a tag to list its notes.");
  });
});

describe("dashboards", () => {
  it("shows a group's first six columns and cell texts, and falls back to the first group", () => {
    const notes = vault({
      "c1.md": md(["type: client", "owner: '[[Ann Lee|Ann]]'", "tier: A", "tags: [t]", "go_live: 2026-01-01"]),
      "c2.md": md(["type: client", "status: active", "contacts: [Bo, Cy]", "a: 1", "b: 2", "c: 3", "d: 4"]),
      "p1.md": md(["type: product"]),
    });
    const open = vi.fn();
    const { rerender } = render(<DashboardsView notes={notes} onOpenNote={open} />);
    const table = screen.getByTestId("dashboard-table");
    const heads = Array.from(table.querySelectorAll("th")).map((th) => th.textContent);
    expect(heads).toEqual(["Name", "status", "owner", "tier", "go live", "contacts", "a"]);
    const rows = Array.from(table.querySelectorAll("tbody tr")).map((tr) =>
      Array.from(tr.querySelectorAll("td")).map((td) => td.textContent),
    );
    expect(rows).toEqual([
      ["c1", "—", "Ann", "A", "2026-01-01", "—", "—"],
      ["c2", "active", "—", "—", "—", "Bo, Cy", "1"],
    ]);
    fireEvent.click(screen.getByText("c2"));
    expect(open).toHaveBeenCalledWith(notes[1]);

    fireEvent.click(screen.getByTestId("type-groups").querySelector('[data-type="product"]')!);
    expect(screen.getByTestId("dashboard-table").querySelectorAll("tbody tr")).toHaveLength(1);
    rerender(<DashboardsView notes={notes.slice(0, 2)} onOpenNote={open} />); // the product group is gone
    expect(screen.getByTestId("dashboard-table").querySelectorAll("tbody tr")).toHaveLength(2);
  });

  it("shows a missing key named like an object method as missing", () => {
    const notes = vault({ "a.md": md(["type: t", "constructor: x"]), "b.md": md(["type: t", "toString: y"]) });
    render(<DashboardsView notes={notes} onOpenNote={() => {}} />);
    const rows = Array.from(screen.getByTestId("dashboard-table").querySelectorAll("tbody tr")).map((tr) =>
      Array.from(tr.querySelectorAll("td")).map((td) => td.textContent),
    );
    expect(rows).toEqual([
      ["a", "x", "—"],
      ["b", "—", "y"],
    ]);
  });

  it("explains typed notes when there are none", () => {
    render(<DashboardsView notes={vault({ "a.md": "x" })} onOpenNote={() => {}} />);
    expect(screen.getByTestId("view-dashboards").textContent).toContain(
      "No typed notes found (notes need a type: in frontmatter).",
    );
  });
});

describe("folders", () => {
  it("shows crumbs, subfolder tiles and own notes, and opens folders", () => {
    const notes = vault({ "10 Strategy/2026/Q3/Plan.md": "", "10 Strategy/Vision.md": "", "Home.md": "" });
    const openFolder = vi.fn();
    render(<FolderView notes={notes} folderPath="10 Strategy" onOpenNote={() => {}} onOpenFolder={openFolder} />);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("10 Strategy");
    expect(screen.getByTestId("view-subtitle").textContent).toBe("· 1 notes · 1 folders");
    expect(cardPaths(screen.getByTestId("folder-notes"))).toEqual(["10 Strategy/Vision.md"]);
    fireEvent.click(within(screen.getByTestId("subfolders")).getByText("2026"));
    fireEvent.click(within(screen.getByTestId("breadcrumbs")).getByText("Vault"));
    expect(openFolder.mock.calls).toEqual([["10 Strategy/2026"], [""]]);
  });
});

describe("housekeeping", () => {
  it("lists 100 notes lacking front matter under a title counting all of them", () => {
    const files: Record<string, string> = { "30 Sales/a.md": "x", "31 Sales & Marketing/b.md": "x" };
    for (let i = 0; i < 150; i++) files[`n${String(i).padStart(3, "0")}.md`] = "text";
    render(<HousekeepingView notes={vault(files)} onOpenNote={() => {}} onOpenFolder={() => {}} />);
    const missing = screen.getByTestId("missing-frontmatter");
    expect(missing.querySelector("h2")!.textContent).toBe("Missing frontmatter (152)");
    expect(missing.querySelector("[data-rows]")!.getAttribute("data-rows")).toBe("100");
    expect(screen.getByTestId("duplicate-folders").querySelector("h2")!.textContent).toBe(
      "Possible duplicate folders (1)",
    );
    expect(screen.getByTestId("empty-notes").textContent).toContain("None.");
  });

  it("draws a long list windowed, each drawn card where a full drawing puts it", () => {
    const files: Record<string, string> = {};
    for (let i = 0; i < 500; i++) files[`e${String(i).padStart(3, "0")}.md`] = "";
    const notes = vault(files);
    render(<HousekeepingView notes={notes} onOpenNote={() => {}} onOpenFolder={() => {}} />);
    const pane = screen.getByTestId("view-housekeeping");
    const list = screen.getByTestId("empty-notes").querySelector<HTMLElement>("[data-rows]")!;
    const LIST_TOP = 300;
    Object.defineProperty(pane, "clientHeight", { value: 640, configurable: true });
    pane.getBoundingClientRect = () => ({ top: 0 }) as DOMRect;
    list.getBoundingClientRect = () => ({ top: LIST_TOP - pane.scrollTop }) as DOMRect;

    for (const scrollTop of [0, 5_000, 20_000, 500 * NOTE_CARD_ROW + LIST_TOP - 640]) {
      act(() => {
        pane.scrollTop = scrollTop;
        pane.dispatchEvent(new Event("scroll"));
      });
      expect(list.style.height).toBe(`${500 * NOTE_CARD_ROW}px`);
      const drawn = cardPaths(list);
      const offset = parseFloat((list.firstElementChild as HTMLElement).style.top);
      const first = offset / NOTE_CARD_ROW;
      // The drawn cards are the full list's cards from `first` on, in order…
      expect(drawn).toEqual(notes.slice(first, first + drawn.length).map((n) => n.rel_path));
      // …and every card that meets the screen is among them.
      const top = scrollTop - LIST_TOP;
      const seenFrom = Math.max(0, Math.floor(top / NOTE_CARD_ROW));
      const seenTo = Math.min(500, Math.ceil((top + 640) / NOTE_CARD_ROW));
      expect(first).toBeLessThanOrEqual(seenFrom);
      expect(first + drawn.length).toBeGreaterThanOrEqual(seenTo);
      expect(drawn.length).toBeLessThan(40);
    }
  });
});

describe("reviews", () => {
  const notes = vault({
    "a/Late.md": md(["review_date: 2026-03-09", "reviewer: Ann LEE"]),
    "a/Today.md": md(["review_date: 2026-03-10"]),
    "b/Later.md": md(["review_date: 2026-03-18", "reviewer: Bo"]),
    "b/Words.md": md(["review_date: TBD"]),
  });

  it("counts the buckets and lists each section with its due texts", () => {
    const open = vi.fn();
    render(<ReviewsView notes={notes} onOpenNote={open} today="2026-03-10" />);
    const counts = ["overdue", "soon", "upcoming", "unassigned"].map((k) => screen.getByTestId("count-" + k).textContent);
    expect(counts).toEqual(["1Overdue", "1Due soon", "1Upcoming", "1Unassigned"]);
    const section = (id: string) => screen.getByTestId("reviews-" + id);
    expect(section("overdue").querySelector("h2")!.textContent).toBe("Overdue (1)");
    expect(section("soon").querySelector("h2")!.textContent).toBe("Due soon (next 7 days) (1)");
    expect(section("unassigned").querySelector("h2")!.textContent).toBe("Flagged but unassigned (1)");
    expect(within(section("overdue")).getByTestId("due").textContent).toBe("1d overdue");
    expect(within(section("overdue")).getByTestId("reviewer").textContent).toBe("ann lee");
    expect(within(section("soon")).getByTestId("due").textContent).toBe("due today");
    expect(within(section("upcoming")).getByTestId("due").textContent).toBe("in 8d");
    expect(section("overdue").textContent).toContain("a/Late");
    fireEvent.click(within(section("upcoming")).getByTestId("review-card"));
    expect(open).toHaveBeenCalledWith(notes[2]);
  });

  it("explains review_date when nothing is flagged", () => {
    render(<ReviewsView notes={vault({ "x.md": "x" })} onOpenNote={() => {}} today="2026-03-10" />);
    expect(screen.getByTestId("reviews-empty").textContent).toBe(
      "No notes are flagged for review yet. Add a review_date to a note's frontmatter to track it here.",
    );
  });
});

describe("people", () => {
  const plan = (person: string, extra: string[]) => md(["type: person-plan", `person: "${person}"`, ...extra]);
  const notes = vault({
    "20 People/Ann.md": plan("[[Ann Lee]]", ["role: CEO", "team: Leadership", "reports_to: Board"]),
    "20 People/Bo.md": plan("[[Bo Chan]]", ["role: Engineer", "reports_to: '[[Ann Lee]]'"]),
    "20 People/Cy.md": plan("Cy Dee", ["reports_to: ann lee"]),
    "30 Sales/Pricing.md": md(["owner: ann lee", "type: guide"], "# Pricing 2027"),
  });

  it("selects the first person, shows reports and owned notes, and follows a report chip", () => {
    const open = vi.fn();
    render(<PeopleView notes={notes} onOpenNote={open} />);
    expect(screen.getByTestId("view-subtitle").textContent).toBe("· 3");
    const detail = () => screen.getByTestId("person-detail");
    expect(detail().querySelector("h2")!.textContent).toBe("Ann Lee");
    expect(screen.getByTestId("report-count").textContent).toBe("1 direct report");
    expect(within(screen.getByTestId("direct-reports")).getAllByRole("button").map((b) => b.textContent)).toEqual([
      "BBo Chan",
    ]);
    expect(detail().textContent).toContain("Owned by Ann (1)");
    expect(detail().textContent).toContain("Role, Rocks, OKRs and scorecard for Ann");
    fireEvent.click(within(screen.getByTestId("owned-notes")).getByText("Pricing 2027"));
    expect(open).toHaveBeenLastCalledWith(notes[3]);

    fireEvent.click(within(screen.getByTestId("direct-reports")).getByText("Bo Chan"));
    expect(detail().querySelector("h2")!.textContent).toBe("Bo Chan");
    expect(screen.getByTestId("reports-to").textContent).toBe("Reports to Ann Lee");
    expect(detail().textContent).toContain("No notes list Bo as owner yet.");
    fireEvent.click(screen.getByText("Open plan (Rocks · OKRs · Scorecard) →"));
    expect(open).toHaveBeenLastCalledWith(notes[1]);
  });

  it("explains person plans when there are none", () => {
    render(<PeopleView notes={vault({ "x.md": "x" })} onOpenNote={() => {}} />);
    expect(screen.getByTestId("people-empty").textContent).toBe(
      'No person-plan notes found. Add type: person-plan and person: "[[Name]]" frontmatter to a note to populate this view.',
    );
  });
});

describe("business OS", () => {
  it("shows every placeholder in a vault without its notes, and opens on Cockpit each time", () => {
    const { unmount } = render(<BusinessOsView notes={vault({ "x.md": "x" })} onOpenNote={() => {}} today="2026-03-10" />);
    const view = screen.getByTestId("view-cockpit");
    expect(view.textContent).toContain("Be Exceptional");
    expect(view.textContent).toContain("No company Rocks parsed yet.");
    expect(view.textContent).toContain("No scorecard parsed yet.");
    expect(view.textContent).toContain("Nothing overdue or due soon. 🎉");
    expect(screen.queryByTestId("vision-link")).toBeNull();
    fireEvent.click(screen.getByTestId("tab-alignment"));
    expect(screen.getByTestId("alignment").textContent).toBe(
      "Alignment — how individual Rocks ladder to company goalsNo company Rocks parsed yet.",
    );
    unmount();
    render(<BusinessOsView notes={vault({ "x.md": "x" })} onOpenNote={() => {}} today="2026-03-10" />);
    expect(screen.getByTestId("tab-cockpit").getAttribute("aria-pressed")).toBe("true");
  });

  it("counts every due review in its tile and lists the first eight, rose when one is overdue", () => {
    const files: Record<string, string> = { "Rocks - Company to Team.md": "- **O1** — Grow *(Growth)*\n### Ann — CEO\n| 1 | **Win** | O1 |" };
    for (let i = 0; i < 10; i++) files[`r${i}.md`] = md([`review_date: 2026-03-0${i}`]);
    files["later.md"] = md(["review_date: 2026-05-01"]);
    const open = vi.fn();
    const notes = vault(files);
    render(<BusinessOsView notes={notes} onOpenNote={open} today="2026-03-05" />);
    const tile = screen.getByTestId("tile-Reviews due");
    expect(tile.textContent).toBe("9Reviews due"); // 2026-03-00 is no date
    expect(tile.hasAttribute("data-alert")).toBe(true);
    const due = screen.getByTestId("reviews-due").querySelectorAll<HTMLElement>("button");
    expect(Array.from(due).map((b) => b.dataset.path)).toEqual(["r1.md", "r2.md", "r3.md", "r4.md", "r5.md", "r6.md", "r7.md", "r8.md"]);
    fireEvent.click(due[0]);
    expect(open).toHaveBeenCalledWith(notes.find((n) => n.rel_path === "r1.md"));
    expect(screen.getByTestId("ladder-count").textContent).toBe("1 individual Rock ladder up");
    fireEvent.click(screen.getByTestId("tab-alignment"));
    expect(screen.getByTestId("alignment-card").textContent).toBe("O1GrowGrowthAnnWin");
  });
});
