import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { Vault } from "../bridge/types";
import { buildNoteTree, indexNotes } from "../notes/note_index";
import { Sidebar, type SidebarProps } from "./Sidebar";
import { VaultPicker } from "./VaultPicker";

afterEach(cleanup);

function notesOf(paths: string[], bodies: Record<string, string> = {}) {
  return indexNotes(
    paths.map((rel) => ({
      rel_path: rel,
      abs_path: "/v/" + rel,
      name: rel.slice(rel.lastIndexOf("/") + 1).replace(/\.md$/, ""),
      content: bodies[rel] ?? "",
    })),
  );
}

function renderSidebar(overrides: Partial<SidebarProps> = {}) {
  const notes = overrides.notes ?? notesOf(["00 Home/Home.md", "10 Strategy/Plan.md", "10 Strategy/Deep/Deeper/Rock.md"]);
  const props: SidebarProps = {
    tree: buildNoteTree(notes),
    notes,
    favorites: [],
    recents: [],
    currentPath: null,
    activeView: null,
    vaults: [{ name: "Demo", path: "/v" }],
    activePath: "/v",
    gitPaths: new Set(),
    syncBar: null,
    onOpen: vi.fn(),
    onSelectView: vi.fn(),
    onOpenSwitcher: vi.fn(),
    onSelectVault: vi.fn(),
    onAddVault: vi.fn(),
    onRemoveVault: vi.fn(),
    onStartTour: vi.fn(),
    ...overrides,
  };
  return { props, ...render(<Sidebar {...props} />) };
}

describe("Sidebar", () => {
  it("shows the note count, the tour anchors and the seven views in order", () => {
    const { container, props } = renderSidebar();
    expect(screen.getByTestId("note-count").textContent).toBe("3 notes");
    const anchors = [...container.querySelectorAll("[data-tour-id]")].map((el) => el.getAttribute("data-tour-id"));
    expect(anchors).toEqual(["vault", "search", "nav-chat"]);
    const labels = within(screen.getByRole("navigation", { name: "Views" }))
      .getAllByRole("button")
      .map((b) => b.textContent);
    expect(labels).toEqual(["OS", "Chat", "Tags", "Dash", "People", "Reviews", "Tidy"]);
    fireEvent.click(screen.getByRole("button", { name: "Reviews" }));
    expect(props.onSelectView).toHaveBeenCalledWith("reviews");
    fireEvent.click(screen.getByRole("button", { name: /Show me around/ }));
    expect(props.onStartTour).toHaveBeenCalled();
  });

  it("filters with a result count and a clear button, keeping the filter after a click", () => {
    const { props } = renderSidebar();
    const box = screen.getByPlaceholderText("Filter notes…");
    fireEvent.change(box, { target: { value: "plan" } });
    const results = screen.getByTestId("filter-results");
    expect(results.textContent).toContain("1 result");
    expect(screen.queryByTestId("library")).toBeNull();
    fireEvent.click(within(results).getByRole("button", { name: "Plan" }));
    expect(props.onOpen).toHaveBeenCalledWith(expect.objectContaining({ rel_path: "10 Strategy/Plan.md" }));
    expect((box as HTMLInputElement).value).toBe("plan");

    fireEvent.change(box, { target: { value: "nothing-like-this" } });
    expect(screen.getByTestId("filter-results").textContent).toBe("0 results");
    fireEvent.click(screen.getByRole("button", { name: "Clear filter" }));
    expect((box as HTMLInputElement).value).toBe("");
    expect(screen.getByTestId("library")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Clear filter" })).toBeNull();
  });

  it("draws the filter's hits in sight for each keystroke and the rest when idle or scrolled", () => {
    const idle = new Map<number, () => void>();
    let next = 0;
    vi.stubGlobal("requestIdleCallback", (run: () => void) => (idle.set(++next, run), next));
    vi.stubGlobal("cancelIdleCallback", (id: number) => idle.delete(id));
    try {
      const many = notesOf(Array.from({ length: 45 }, (_, i) => `n/Note ${String(i).padStart(2, "0")}.md`));
      renderSidebar({ notes: many, tree: buildNoteTree(many) });
      const rows = () => within(screen.getByTestId("filter-results")).getAllByRole("button").map((b) => b.textContent);
      const typed = (q: string) => fireEvent.change(screen.getByPlaceholderText("Filter notes…"), { target: { value: q } });
      // jsdom's window is 768 px high and no hit is shorter than 28 px.
      const inSight = 29;
      const names = many.map((n) => n.name);

      typed("note");
      expect(screen.getByTestId("filter-results").textContent).toContain("45 results");
      expect(rows()).toEqual(names.slice(0, inSight));
      act(() => [...idle.values()].forEach((run) => run()));
      expect(rows()).toEqual(names);

      typed("note ");
      expect(rows()).toHaveLength(inSight);
      fireEvent.scroll(screen.getByTestId("sidebar-lists"));
      expect(rows()).toEqual(names);

      // Tabbing into the hits draws them all, so that the keyboard reaches every one.
      typed("not");
      expect(rows()).toHaveLength(inSight);
      fireEvent.focus(within(screen.getByTestId("filter-results")).getAllByRole("button")[0]);
      expect(rows()).toEqual(names);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("shows the first six recents and the favourites it is given", () => {
    const many = notesOf(Array.from({ length: 15 }, (_, i) => `n${i}.md`));
    renderSidebar({ notes: many, tree: buildNoteTree(many), recents: many, favorites: [many[3]] });
    expect(within(screen.getByTestId("recents")).getAllByRole("button")).toHaveLength(6);
    expect(within(screen.getByTestId("favorites")).getAllByRole("button").map((b) => b.textContent)).toEqual(["n3"]);
  });

  it("draws a favourite stored twice as two rows, without a key clash", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      const notes = notesOf(["a.md", "b.md"]);
      const { rerender, props } = renderSidebar({ notes, tree: buildNoteTree(notes), favorites: [notes[0], notes[1], notes[0]] });
      rerender(<Sidebar {...props} favorites={[notes[0], notes[0]]} recents={[notes[1], notes[1]]} />);
      expect(within(screen.getByTestId("favorites")).getAllByRole("button").map((b) => b.textContent)).toEqual(["a", "a"]);
      expect(within(screen.getByTestId("recents")).getAllByRole("button").map((b) => b.textContent)).toEqual(["b", "b"]);
      expect(errors).not.toHaveBeenCalled();
    } finally {
      errors.mockRestore();
    }
  });

  it("opens every folder on the way to the open note and never closes them by itself", () => {
    const { rerender, props } = renderSidebar();
    const rock = () => document.querySelector('[data-note-path="10 Strategy/Deep/Deeper/Rock.md"]');
    expect(rock()).toBeNull();
    rerender(<Sidebar {...props} currentPath="10 Strategy/Deep/Deeper/Rock.md" />);
    expect(rock()?.getAttribute("aria-current")).toBe("page");
    expect((rock() as HTMLElement).style.paddingLeft).toBe(3 * 14 + 12 + "px");
    const deeper = document.querySelector('[data-folder-path="10 Strategy/Deep/Deeper"]') as HTMLElement;
    expect(deeper.style.paddingLeft).toBe(2 * 14 + 8 + "px");

    rerender(<Sidebar {...props} currentPath="00 Home/Home.md" />);
    expect(rock()).not.toBeNull();
    // A click closes a folder; it does not open the folder view.
    fireEvent.click(document.querySelector('[data-folder-path="10 Strategy"]')!);
    expect(rock()).toBeNull();
    expect(props.onSelectView).not.toHaveBeenCalled();
  });
});

describe("VaultPicker", () => {
  const two: Vault[] = [
    { name: "Demo", path: "/v" },
    { name: "Team Vault", path: "/Users/ann/Team Vault" },
  ];

  function renderPicker(vaults: Vault[], activePath: string | null = "/v") {
    const handlers = { onSelect: vi.fn(), onAdd: vi.fn(), onRemove: vi.fn() };
    render(
      <div>
        <VaultPicker vaults={vaults} activePath={activePath} gitPaths={new Set(["/v"])} {...handlers} />
        <p>outside</p>
      </div>,
    );
    return handlers;
  }

  const openDropDown = () => fireEvent.click(screen.getByRole("button", { expanded: false }));

  it("offers no remove control with one vault", () => {
    renderPicker([two[0]]);
    openDropDown();
    expect(screen.queryByTitle("Remove from list (does not delete files)")).toBeNull();
  });

  it("lists each vault with its kind and last path piece, and removes without closing", () => {
    const h = renderPicker(two);
    openDropDown();
    const rows = screen.getAllByTestId("vault-option");
    expect(rows.map((r) => r.textContent)).toEqual(["DemoGit · v", "Team VaultLocal / OneDrive · Team Vault"]);
    fireEvent.click(within(rows[1]).getByTitle("Remove from list (does not delete files)"));
    expect(h.onRemove).toHaveBeenCalledWith("/Users/ann/Team Vault");
    expect(h.onSelect).not.toHaveBeenCalled();
    expect(screen.getByRole("listbox")).toBeTruthy();
  });

  it("closes after a choice, after adding and on a press outside", () => {
    const h = renderPicker(two);
    openDropDown();
    fireEvent.click(screen.getAllByTestId("vault-option")[0]);
    expect(h.onSelect).toHaveBeenCalledWith("/v");
    expect(screen.queryByRole("listbox")).toBeNull();

    openDropDown();
    fireEvent.click(screen.getByRole("button", { name: /Add folder…/ }));
    expect(h.onAdd).toHaveBeenCalled();
    expect(screen.queryByRole("listbox")).toBeNull();

    openDropDown();
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("reads Select vault when no registered vault is active", () => {
    renderPicker(two, "/elsewhere");
    expect(screen.getByRole("button", { expanded: false }).textContent).toContain("Select vault");
  });
});
