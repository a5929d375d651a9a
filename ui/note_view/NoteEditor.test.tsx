import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { currentCompletions, startCompletion } from "@codemirror/autocomplete";
import { NoteEditor, PREVIEW_LIVE_LIMIT, PREVIEW_PAUSE_MS, type NoteEditorProps } from "./NoteEditor";

// CodeMirror measures text through ranges, which jsdom does not lay out.
beforeAll(() => {
  const empty = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  const zero = () => ({ x: 0, y: 0, left: 0, top: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON: () => ({}) }) as DOMRect;
  Range.prototype.getClientRects = empty;
  Range.prototype.getBoundingClientRect = zero;
});

afterEach(() => {
  cleanup();
});

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(props: Partial<NoteEditorProps> = {}) {
  const all: NoteEditorProps = {
    initial: "---\ntitle: Plan\n---\n# Plan\n\nBody text.\n",
    vaultPath: "/v",
    linkIndex: new Map(),
    noteNames: ["Plan", "Home"],
    onSave: vi.fn(() => Promise.resolve()),
    onCancel: vi.fn(),
    ...props,
  };
  const utils = render(<NoteEditor {...all} />);
  const view = EditorView.findFromDOM(utils.container.querySelector(".cm-editor") as HTMLElement)!;
  return { ...utils, props: all, view };
}

const unsaved = () => screen.queryByTestId("editor-unsaved") !== null;
const saveButton = () => screen.getByTestId("editor-save") as HTMLButtonElement;

function type(view: EditorView, text: string) {
  act(() => {
    const at = view.state.selection.main.head;
    view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: "input.type" });
  });
}

describe("NoteEditor", () => {
  it("shows the text, is clean until changed, and stays dirty when changed back", () => {
    const { view } = setup();
    expect(view.state.doc.toString()).toBe("---\ntitle: Plan\n---\n# Plan\n\nBody text.\n");
    expect(screen.getByTestId("note-editor").querySelector("header")!.textContent).toContain("Editing ");
    expect(unsaved()).toBe(false);
    act(() => view.dispatch({ selection: { anchor: view.state.doc.length } }));
    type(view, "x");
    expect(screen.getByTestId("editor-unsaved").textContent).toBe("• unsaved");
    act(() => view.dispatch({ changes: { from: view.state.doc.length - 1, to: view.state.doc.length } }));
    expect(unsaved()).toBe(true);
  });

  it("saves once for two quick Control-S presses and clears the mark when the save succeeds", async () => {
    const pending = deferred();
    const onSave = vi.fn(() => pending.promise);
    const { view } = setup({ onSave });
    act(() => view.dispatch({ selection: { anchor: view.state.doc.length } }));
    type(view, "More.");
    expect(fireEvent.keyDown(window, { key: "s", ctrlKey: true })).toBe(false);
    expect(fireEvent.keyDown(window, { key: "s", metaKey: true })).toBe(false);
    fireEvent.click(saveButton());
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(onSave).toHaveBeenCalledWith("---\ntitle: Plan\n---\n# Plan\n\nBody text.\nMore.");
    expect(saveButton().disabled).toBe(true);
    expect(screen.getByTestId("editor-saving")).toBeTruthy();
    await act(async () => pending.resolve());
    expect(unsaved()).toBe(false);
    expect(saveButton().disabled).toBe(false);
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    expect(onSave).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["upper-case S", { key: "S", ctrlKey: true, shiftKey: true }],
    ["s without a modifier", { key: "s" }],
  ])("does not save on %s", (_c, init) => {
    const { props } = setup();
    expect(fireEvent.keyDown(window, init)).toBe(true);
    expect(props.onSave).not.toHaveBeenCalled();
  });

  it("keeps the text and the unsaved mark when the save fails", async () => {
    const pending = deferred();
    const { view } = setup({ onSave: vi.fn(() => pending.promise) });
    type(view, "Draft ");
    fireEvent.click(saveButton());
    await act(async () => pending.reject(new Error("disk full")));
    expect(unsaved()).toBe(true);
    expect(saveButton().disabled).toBe(false);
    expect(view.state.doc.toString().startsWith("Draft ---")).toBe(true);
  });

  it("replaces the text and clears the mark when the loaded text changes", () => {
    const { view, props, rerender } = setup();
    type(view, "Local ");
    rerender(<NoteEditor {...props} initial={"Fresh from disk\n"} />);
    expect(view.state.doc.toString()).toBe("Fresh from disk\n");
    expect(unsaved()).toBe(false);
  });

  it("cancels at once, even with unsaved text", () => {
    const { view, props } = setup();
    type(view, "Unsaved ");
    fireEvent.click(screen.getByTestId("editor-cancel"));
    expect(props.onCancel).toHaveBeenCalledTimes(1);
    expect(props.onSave).not.toHaveBeenCalled();
    expect(screen.getByTestId("editor-cancel").textContent).toBe(" Cancel");
  });

  it("previews the body only, follows the text, and toggles between split and editor", () => {
    const { view } = setup({ initial: "---\ntitle: Secret title\n" });
    const toggle = screen.getByTestId("editor-preview-toggle");
    expect(toggle.getAttribute("title")).toBe("Toggle live preview");
    expect(toggle.textContent).toBe("Split");
    // An unfinished front-matter block is still body text.
    expect(screen.getByTestId("editor-preview").textContent).toContain("title: Secret title");
    act(() => view.dispatch({ selection: { anchor: view.state.doc.length } }));
    type(view, "---\n# Hello");
    const preview = screen.getByTestId("editor-preview");
    expect(preview.querySelector("h1")!.textContent).toBe("Hello");
    expect(preview.textContent).not.toContain("Secret title");

    fireEvent.click(toggle);
    expect(screen.queryByTestId("editor-preview")).toBeNull();
    expect(toggle.textContent).toBe("Editor");
    expect(screen.getByTestId("editor-pane").className).toContain("w-full");
  });

  it("keeps typing in a long note free of preview redraws until the typing pauses", () => {
    vi.useFakeTimers();
    try {
      const long = "# Start\n\n" + "A line of text.\n".repeat(PREVIEW_LIVE_LIMIT / 16 + 1);
      const { view } = setup({ initial: long });
      const preview = () => screen.getByTestId("editor-preview");
      const rendered = preview().firstElementChild!.firstElementChild;
      act(() => view.dispatch({ selection: { anchor: view.state.doc.length } }));
      type(view, "\n# Ending");
      type(view, "s");
      expect(preview().querySelectorAll("h1")).toHaveLength(1);
      expect(preview().firstElementChild!.firstElementChild).toBe(rendered);
      act(() => vi.advanceTimersByTime(PREVIEW_PAUSE_MS));
      expect([...preview().querySelectorAll("h1")].map((h) => h.textContent)).toEqual(["Start", "Endings"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("draws wiki links in the preview without opening them", () => {
    const note = { rel_path: "Home.md", abs_path: "/v/Home.md", name: "Home", content: "", frontmatter: {}, body: "", key: "home", plain: "" };
    setup({ initial: "See [[Home]].", linkIndex: new Map([["home", note]]) });
    const link = screen.getByTestId("editor-preview").querySelector("a.wikilink")!;
    expect(link.textContent).toBe("Home");
    expect(fireEvent.click(link)).toBe(false);
  });

  it("is set up with line numbers, the active line, no fold gutter and Markdown support", () => {
    const { container, view } = setup();
    expect(container.querySelector(".cm-lineNumbers")).not.toBeNull();
    expect(container.querySelector(".cm-activeLine")).not.toBeNull();
    expect(container.querySelector(".cm-foldGutter")).toBeNull();
    expect(container.querySelector(".cm-lineWrapping")).not.toBeNull();
    expect(view.state.languageDataAt("commentTokens", 0)).toEqual([{ block: { open: "<!--", close: "-->" } }]);
  });

  it("offers note names after two brackets, and only those", async () => {
    const { view } = setup({ initial: "", noteNames: ["Plan", "Home", "Planning"] });
    type(view, "[[pl");
    act(() => {
      startCompletion(view);
    });
    await vi.waitFor(() => expect(currentCompletions(view.state).map((c) => c.label)).toEqual(["Plan", "Planning"]));
    type(view, " <di");
    act(() => {
      startCompletion(view);
    });
    await new Promise((r) => setTimeout(r, 50));
    expect(currentCompletions(view.state)).toEqual([]);
  });

  it("lists two notes of the same name as two options", async () => {
    const { view } = setup({ initial: "", noteNames: ["Plan", "Home", "Plan"] });
    type(view, "[[pl");
    act(() => {
      startCompletion(view);
    });
    await vi.waitFor(() => expect(currentCompletions(view.state).map((c) => c.label)).toEqual(["Plan", "Plan"]));
  });

  it.each([
    ["www. over a selected word makes a link", "See docs", [4, 8], "www.example.com/a", "See [docs](https://www.example.com/a)"],
    ["an https URL over a selected word", "See docs", [4, 8], "https://x.io", "See [docs](https://x.io)"],
    ["www. with nothing selected is inserted", "See docs", [8, 8], "www.example.com", "See docswww.example.com"],
    ["plain text over a selection replaces it", "See docs", [4, 8], "notes", "See notes"],
  ])("pasting %s", (_c, initial, [from, to], pasted, expected) => {
    const { view } = setup({ initial });
    act(() => view.dispatch({ selection: { anchor: from, head: to } }));
    const event = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "clipboardData", { value: { getData: (t: string) => (t === "text/plain" ? pasted : "") } });
    act(() => {
      view.contentDOM.dispatchEvent(event);
    });
    expect(view.state.doc.toString()).toBe(expected);
  });
});
