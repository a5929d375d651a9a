// The system prompt byte for byte for each kind of scope, and which notes the scope gives
// the tools.
import { describe, expect, it } from "vitest";
import { buildSystemPrompt, scopeContext, scopeNotes } from "./prompt";
import { makeNotes } from "./test_notes";

const HEAD =
  "You are Orvo Quirn Assistant \u2014 an internal assistant for Orvo Digital that answers questions strictly from the company's knowledge vault.\n" +
  "\n" +
  "## How to answer\n" +
  "- Use the tools to find and read relevant notes BEFORE answering. Start with `list_notes` to see the map, then `read_notes` for the ones that matter; use `search_notes` for keyword lookups.\n" +
  "- Answer ONLY from the content of notes you have actually read via the tools (plus any context provided below). Never invent facts, figures, names, or dates. If the notes don't cover the question, say so plainly.\n" +
  "- Cite every claim. After a statement, add the source note in double square brackets using its exact path, e.g. [[10 Strategy/Q3 2026 Rocks - Final.md]]. Cite each distinct note you used.\n" +
  "- Be concise and direct. Lead with the answer, then supporting detail. Use short markdown (bold, bullets, tables) where it helps.\n" +
  "- This is a multi-turn chat: the user can ask follow-ups that build on earlier answers.\n" +
  "\n";

const notes = makeNotes([
  ["Readme.md", "Root note."],
  ["40 Delivery/Process.md", "---\ntitle: Delivery process\nowner: Ana\n---\n# Steps\n\n1. Kick-off\n"],
  ["40 Delivery/Sub/Deep.md", "Deep."],
  ["40 Delivery.md", "A note named like the folder."],
  ["40 Delivery Extra/Other.md", "Not in the folder."],
]);

describe("buildSystemPrompt", () => {
  it("whole vault: counts every note and ends with the scope paragraph and one line feed", () => {
    const many = makeNotes(Array.from({ length: 120 }, (_, i) => [`n${i}.md`, "x"] as const));
    expect(buildSystemPrompt(many, { type: "project" }, null)).toBe(
      HEAD +
        "## Vault\nYou have access to all 120 notes in this local vault.\n" +
        "\n" +
        "## Scope\nThe conversation spans the whole knowledge base.\n",
    );
  });

  it("note scope: names the note and appends its body without front matter as context", () => {
    const scope = { type: "note", path: "40 Delivery/Process.md" };
    const context = scopeContext(notes, scope);
    expect(context).toBe('Note "40 Delivery/Process.md":\n\n# Steps\n\n1. Kick-off\n');
    expect(buildSystemPrompt(notes, scope, context)).toBe(
      HEAD +
        "## Vault\nYou have access to all 5 notes in this local vault.\n" +
        "\n" +
        '## Scope\nThe user is reading the note "40 Delivery/Process.md" and the conversation is focused on it. ' +
        "The note's content is provided below as context.\n" +
        "\n" +
        "## Provided context\n" +
        'Note "40 Delivery/Process.md":\n\n# Steps\n\n1. Kick-off\n',
    );
  });

  it("note scope on a note that went away: the note paragraph without a context section", () => {
    const scope = { type: "note", path: "Gone.md" };
    expect(scopeContext(notes, scope)).toBeNull();
    const prompt = buildSystemPrompt(notes, scope, scopeContext(notes, scope));
    expect(prompt.endsWith('The user is reading the note "Gone.md" and the conversation is focused on it. The note\'s content is provided below as context.\n')).toBe(true);
    expect(prompt).not.toContain("## Provided context");
  });

  it("folder scope: the folder paragraph, and the count of the whole vault", () => {
    expect(buildSystemPrompt(notes, { type: "folder", path: "40 Delivery" }, null)).toBe(
      HEAD +
        "## Vault\nYou have access to all 5 notes in this local vault.\n" +
        "\n" +
        '## Scope\nThe user has scoped this conversation to the folder "40 Delivery". ' +
        "Prioritise notes under that folder; only look elsewhere if the answer clearly requires it, and say so when you do.\n",
    );
  });

  it("an empty vault and an unknown scope type", () => {
    expect(buildSystemPrompt([], { type: "galaxy" }, null)).toBe(
      HEAD + "## Vault\nYou have access to all 0 notes in this local vault.\n\n## Scope\nThe conversation spans the whole knowledge base.\n",
    );
  });
});

describe("scopeNotes and scopeContext", () => {
  it("a folder scope keeps the folder's notes (with or without the slash) and the note named like it", () => {
    const plain = scopeNotes(notes, { type: "folder", path: "40 Delivery" }).map((n) => n.rel_path);
    const slash = scopeNotes(notes, { type: "folder", path: "40 Delivery/" }).map((n) => n.rel_path);
    expect(plain).toEqual(["40 Delivery/Process.md", "40 Delivery/Sub/Deep.md"]);
    expect(slash).toEqual(plain);
    expect(scopeNotes(notes, { type: "folder", path: "40 Delivery.md" }).map((n) => n.rel_path)).toEqual(["40 Delivery.md"]);
  });

  it("note and whole-vault scopes keep every note, and have no context but the note's", () => {
    expect(scopeNotes(notes, { type: "note", path: "Readme.md" })).toBe(notes);
    expect(scopeNotes(notes, { type: "project" })).toBe(notes);
    expect(scopeContext(notes, { type: "project" })).toBeNull();
    expect(scopeContext(notes, { type: "folder", path: "40 Delivery" })).toBeNull();
    expect(scopeContext(notes, { type: "note", path: "readme.md" })).toBeNull();
  });
});
