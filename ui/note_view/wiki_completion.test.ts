import { describe, expect, it } from "vitest";
import { CompletionContext, closeBrackets, insertBracket, type Completion, type CompletionResult } from "@codemirror/autocomplete";
import { EditorState, type TransactionSpec } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { MAX_WIKI_OPTIONS, wikiLinkCompletion } from "./wiki_completion";

function complete(names: string[], doc: string, pos = doc.length): CompletionResult | null {
  const state = EditorState.create({ doc, selection: { anchor: pos } });
  const result = wikiLinkCompletion(names)(new CompletionContext(state, pos, false));
  if (result instanceof Promise) throw new Error("the source answers synchronously");
  return result;
}

function labels(result: CompletionResult | null): string[] {
  return result ? result.options.map((o) => o.label) : [];
}

function take(view: EditorView, option: Completion, from: number): void {
  const apply = option.apply;
  if (typeof apply !== "function") throw new Error("options apply through a function");
  apply(view, option, from, view.state.selection.main.head);
}

describe("wikiLinkCompletion", () => {
  const many = Array.from({ length: 55 }, (_, i) => `Note ${String(i).padStart(2, "0")}`);

  it("offers the first 40 names in load order right after the brackets", () => {
    const result = complete(many, "See [[");
    expect(labels(result)).toEqual(many.slice(0, MAX_WIKI_OPTIONS));
    expect(result?.from).toBe(6);
    expect(result?.options.every((o) => o.type === "class")).toBe(true);
  });

  it("keeps names containing the query in any case, in load order, repeats included", () => {
    const names = ["Plan", "Display", "Other", "PLATFORM", "Q3 plan", "Plan"];
    const result = complete(names, "- [[pLA");
    expect(labels(result)).toEqual(["Plan", "Display", "PLATFORM", "Q3 plan", "Plan"]);
    expect(result?.from).toBe(4);
  });

  it.each([
    ["no brackets", "plain text"],
    ["a single bracket", "see [pla"],
    ["a closed link", "see [[Plan]] and"],
    ["a link opened on an earlier line", "[[Pla\nn"],
    ["no name matches", "[[zzz"],
  ])("offers nothing with %s", (_case, doc) => {
    expect(complete(["Plan", "Home"], doc)).toBeNull();
  });

  it("reads only the text before the cursor", () => {
    expect(labels(complete(["Plan", "Home"], "[[ho and more", 4))).toEqual(["Home"]);
  });

  it.each([
    ["auto-closed pair", "See [[pl]] now", "See [[Plan]] now"],
    ["single auto-closed bracket", "See [[pl] now", "See [[Plan]] now"],
    ["no closing brackets", "See [[pl now", "See [[Plan]] now"],
  ])("taking an option with %s ends the link with one pair", (_case, doc, expected) => {
    const cursor = doc.indexOf("pl") + 2;
    const view = new EditorView({ state: EditorState.create({ doc, selection: { anchor: cursor } }) });
    const result = complete(["Plan"], doc, cursor);
    take(view, result!.options[0], result!.from);
    expect(view.state.doc.toString()).toBe(expected);
    expect(view.state.selection.main.head).toBe(expected.indexOf("]]") + 2);
    view.destroy();
  });

  it("completes a link typed with automatic bracket closing", () => {
    const view = new EditorView({ state: EditorState.create({ extensions: [closeBrackets()] }) });
    const type = (change: TransactionSpec | null) => {
      if (!change) throw new Error("bracket not handled");
      view.dispatch(change);
    };
    type(insertBracket(view.state, "["));
    type(insertBracket(view.state, "["));
    expect(view.state.doc.toString()).toBe("[[]]");
    view.dispatch(view.state.replaceSelection("pla"));
    const text = view.state.doc.toString();
    const result = complete(["Plan", "Home"], text, view.state.selection.main.head);
    expect(labels(result)).toEqual(["Plan"]);
    take(view, result!.options[0], result!.from);
    expect(view.state.doc.toString()).toBe("[[Plan]]");
    view.destroy();
  });
});
