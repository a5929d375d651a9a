import { describe, expect, it } from "vitest";
import { parseFrontMatterYaml } from "../notes/frontmatter";
import { cardContent, fieldLabel, isCardEmpty, wikiValue } from "./front_matter_view";
import { connections, moreConnections, placeNeighbours, shortLabel } from "./graph";
import { currentHeading, outlineIndents } from "./outline";
import { statusStyle, STATUS_STYLES, OTHER_STATUS_STYLE } from "./status_styles";
import { makeNotes } from "./test_notes";

describe("front-matter card content", () => {
  it.each([
    ["review_date", "Review Date"],
    ["reports_to", "Reports To"],
    ["owner", "Owner"],
    ["q3-goal", "Q3-Goal"],
    ["2024 plan", "2024 Plan"],
    ["next.step", "Next.Step"],
    ["élan_vital", "Élan Vital"],
    ["camelCase", "CamelCase"],
  ])("labels %s as %s", (key, label) => {
    expect(fieldLabel(key)).toBe(label);
  });

  it.each([
    ["[[Ann Lee]]", { target: "Ann Lee", label: "Ann Lee" }],
    ['"[[Ann Lee]]"', { target: "Ann Lee", label: "Ann Lee" }],
    ['  "[[ People/Ann Lee | Ann ]]"  ', { target: "People/Ann Lee", label: "Ann" }],
    ["[[Ann Lee|]]", { target: "Ann Lee", label: "Ann Lee" }],
    ["see [[Ann Lee]]", null],
    ["[[Ann]] and [[Bob]]", null],
    ["Ann Lee", null],
  ])("reads %j as a wiki value", (text, expected) => {
    expect(wikiValue(text)).toEqual(expected);
  });

  it("takes badges, tags and the other entries in block order", () => {
    const fm = parseFrontMatterYaml(
      "title: Plan\nowner: Ann\ntype: rock\n2024: yes\nstatus: Active\ntags: [ops, 1, ~]\nreview_date: 2026-03-01\n",
    );
    expect(cardContent(fm)).toEqual({
      type: "rock",
      status: "Active",
      tags: ["ops", "1", ""],
      entries: [
        ["owner", "Ann"],
        ["2024", "yes"],
        ["review_date", "2026-03-01"],
      ],
    });
  });

  it.each([
    ["title: Only a title", true],
    ["type: 0\nstatus: false\ntags: x", true],
    ["type: ''\nstatus: ~\ntags: []", true],
    ["type: []\nstatus: [~]", true],
    ["tags: [a]", false],
    ["status: 1", false],
    ["owner: ~", false],
  ])("%j gives an empty card: %s", (yaml, empty) => {
    expect(isCardEmpty(cardContent(parseFrontMatterYaml(yaml)))).toBe(empty);
  });

  it("styles known statuses by their lower-cased name and others as translucent white", () => {
    expect(statusStyle("Closed-Won")).toBe(STATUS_STYLES["closed-won"]);
    expect(statusStyle("ACTIVE").bg).toContain("emerald");
    expect(statusStyle("churned").bg).toContain("rose");
    expect(statusStyle("prospect").bg).toContain("blue");
    expect(statusStyle("draft").bg).toContain("amber");
    expect(statusStyle("someday")).toBe(OTHER_STATUS_STYLE);
    expect(statusStyle("constructor")).toBe(OTHER_STATUS_STYLE);
  });
});

describe("connections graph model", () => {
  const [a, b, c, d] = makeNotes({ "a.md": "", "b.md": "", "c.md": "", "d.md": "" });

  it("marks outgoing, incoming and mutual neighbours", () => {
    expect(connections([a, b], [c, b, d]).map((n) => [n.note.name, n.direction])).toEqual([
      ["a", "out"],
      ["b", "both"],
      ["c", "in"],
      ["d", "in"],
    ]);
  });

  it("places neighbours clockwise from straight above on a circle of radius 88", () => {
    const four = placeNeighbours(connections([a, b, c, d], []));
    expect(four.map((n) => [n.x, n.y, n.labelY])).toEqual([
      [140, 27, 17],
      [228, 115, 133],
      [140, 203, 221],
      [52, 115, 133],
    ]);
    expect(placeNeighbours(connections([a], [])).map((n) => [n.x, n.y])).toEqual([[140, 27]]);
  });

  it("shows at most ten and counts the rest", () => {
    const many = makeNotes(Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`n${i}.md`, ""])));
    expect(placeNeighbours(connections(many, []))).toHaveLength(10);
    expect([12, 11, 10, 0].map(moreConnections)).toEqual(["+2 more connections", "+1 more connection", null, null]);
  });

  it.each([
    ["Exactly eighteen c", "Exactly eighteen c"],
    ["Nineteen characters", "Nineteen characte…"],
    ["Quarterly business review", "Quarterly busines…"],
  ])("labels %s as %s", (name, label) => {
    expect(shortLabel(name)).toBe(label);
  });
});

describe("outline model", () => {
  it.each([
    [[2, 3], [12, 24]],
    [[1, 2, 4, 2], [12, 24, 48, 24]],
    [[3, 3], [12, 12]],
  ])("levels %j are indented %j", (levels, indents) => {
    expect(outlineIndents(levels.map((level, i) => ({ id: "h" + i, text: "", level })))).toEqual(indents);
  });

  it.each([
    [[200, 400], null],
    [[0, 120, 121], "b"],
    [[-500, -20, 300], "b"],
    [[-10, 500, 50], "a"],
    [[], null],
  ])("tops %j make %s current", (tops, expected) => {
    expect(currentHeading(tops.map((top, i) => ({ id: "abc"[i], top })))).toBe(expected);
  });
});
