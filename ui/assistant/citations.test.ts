import { describe, expect, it } from "vitest";
import { citationIndex, citationLabel, linkCitations, resolveCitation } from "./citations";
import { makeNotes } from "./test_notes";

describe("citationLabel", () => {
  it.each([
    ["10 Strategy/Q3 2026 Rocks - Final.md", "Q3 2026 Rocks - Final"],
    ["Notes/Plan.MD", "Plan"],
    ["Plan", "Plan"],
    ["Folder/", "Folder/"],
    ["a/b.md.md", "b.md"],
  ])("%s → %s", (path, label) => {
    expect(citationLabel(path)).toBe(label);
  });
});

describe("linkCitations", () => {
  it.each([
    ["[[10 Strategy/Q3 2026 Rocks - Final.md]]", "[Q3 2026 Rocks \\- Final](cite:10%20Strategy%2FQ3%202026%20Rocks%20-%20Final.md)"],
    ["[[ 30 Sales/Pipeline.md | the pipeline ]]", "[Pipeline](cite:30%20Sales%2FPipeline.md)"],
    ["[[Café (draft)*]]", "[Café \\(draft\\)\\*](cite:Caf%C3%A9%20(draft)*)"],
    ["[[a]] and [[b/c.md]]", "[a](cite:a) and [c](cite:b%2Fc.md)"],
    ["[not] [[]] [[x]y]] plain", "[not] [[]] [[x]y]] plain"],
  ])("%s", (text, expected) => {
    expect(linkCitations(text)).toBe(expected);
  });
});

describe("resolveCitation", () => {
  const notes = makeNotes([
    ["A/Plan.md", "1"],
    ["B/plan.md", "2"],
    ["A/Plan", "3"],
  ]);
  const index = citationIndex(notes);
  it.each([
    ["A%2FPlan.md", "A/Plan.md"],
    ["A%2FPlan", "A/Plan"], // the later note wins the shared key
    ["B%2Fplan.MD", "B/plan.md"],
    ["PLAN", "A/Plan.md"],
    ["Elsewhere%2FPlan.md", "A/Plan.md"],
    ["Nope", undefined],
    ["%E0%A4%A", undefined],
  ])("%s → %s", (target, expected) => {
    expect(resolveCitation(target, index, notes)?.rel_path).toBe(expected);
  });
});
