import { describe, expect, it } from "vitest";
import { indexNotes } from "./note_index";
import { searchNotes } from "./search";
import type { VaultNote } from "./types";

function vault(...files: [string, string][]): VaultNote[] {
  return indexNotes(
    files.map(([rel_path, content]) => ({
      rel_path,
      abs_path: `/v/${rel_path}`,
      name: rel_path.split("/").pop()!.replace(/\.md$/, ""),
      content,
    })),
  );
}

const ranked = (notes: VaultNote[], query: string) => searchNotes(notes, query).map((h) => [h.note.name, h.score]);

describe("searchNotes", () => {
  const notes = vault(
    ["Plan.md", "We ship in Q3."],
    ["Planning/Roadmap.md", "---\ntags: [plan, null, 2026]\n---\nthe plan for q3"],
    ["Sales Plan.md", "---\ntitle: Revenue\ntags: [sales]\n---\nnumbers"],
    ["q3-review.md", "---\ntags: ['#ops']\n---\nplain text"],
    ["Übersicht.md", "GROSSE Straße"],
  );

  it.each<[string, string, (string | number)[][]]>([
    ["blank query", "   \t ", []],
    ["name equals: 100 + body 5, not 140", "plan", [["Plan", 100], ["Sales Plan", 40], ["Roadmap", 20]]],
    ["all words must match; scores add up", "plan q3", [["Plan", 105], ["Roadmap", 25]]],
    ["query is trimmed and lower-cased", "  PLAN   Q3 ", [["Plan", 105], ["Roadmap", 25]]],
    ["word order does not matter", "q3 nowhere plan", []],
    ["word order does not matter, kept notes", "q3 plan", [["Plan", 105], ["Roadmap", 25]]],
    ["a title alone does not match", "revenue", []],
    ["tags text joins items with blanks, null empty", "plan  2026", [["Roadmap", 35]]],
    ["a mark only matches names and tags", "#ops", [["q3-review", 15]]],
    ["#sales does not find a note tagged sales", "#sales", []],
    ["hyphen only in the name", "q3-review", [["q3-review", 100]]],
    ["Unicode lower-casing", "ÜBERSICHT straße", [["Übersicht", 105]]],
    ["one word missing drops the note", "plan nowhere", []],
  ])("%s", (_name, query, expected) => {
    expect(ranked(notes, query)).toEqual(expected);
  });

  it("sees a note replaced in a list that was searched before", () => {
    const list = vault(["alpha.md", "x"], ["beta.md", "x"]);
    expect(searchNotes(list, "alpha")).toHaveLength(1);
    list[0] = vault(["gamma.md", "x"])[0];
    expect(searchNotes(list, "alpha")).toHaveLength(0);
    expect(searchNotes(list, "gamma").map((h) => h.note.name)).toEqual(["gamma"]);
  });

  it("keeps the first 50 hits, equal scores in load order", () => {
    const many = vault(
      ...Array.from({ length: 51 }, (_, i): [string, string] => [`n${String(i).padStart(2, "0")}.md`, "alpha"]),
      ["alpha.md", "nothing"],
    );
    const hits = searchNotes(many, "alpha");
    expect(hits).toHaveLength(50);
    expect(hits[0]).toMatchObject({ score: 100, note: { name: "alpha" } });
    expect(hits.slice(1).map((h) => h.note.name)).toEqual(many.slice(0, 49).map((n) => n.name));
    expect(hits.slice(1).every((h) => h.score === 5)).toBe(true);
  });
});
