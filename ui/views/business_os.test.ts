import { describe, expect, it } from "vitest";
import {
  barPercent,
  businessOs,
  findNoteByPath,
  ladderedTo,
  parseCompanyRocks,
  parseRockCascade,
  parseScorecard,
  parseVision,
  vaultPulse,
} from "./business_os";
import { md, vault } from "./test_notes";

const CASCADE = [
  "## Company Rocks",
  "",
  "- **O1** — Win ten new clients *(Growth)*",
  "- **O2** - Keep every client. ",
  "* **O4**—Ship **Close 2.0**.",
  "- **O1** — A second O1 is ignored *(Other)*",
  "- **O7** — Not an objective",
  "",
  "### Ann Lee — Head of Sales (3 Rocks)",
  "",
  "| # | Rock | Area | Ladders to |",
  "|---|---|---|---|",
  "| 1 | **Close the pilot** — by June | Sales | O1, O3 |",
  "| 2 | Plain title — with context | Sales | O2 |",
  "| x | Not a row | Sales | O1 |",
  "| 3 | **  ** | Sales | O1 |",
  "",
  "### Bo Chan - Engineer (1 rock)",
  "| 1 | Ship it | Eng | O4 O4 |",
  "",
  "### Cy Dee — Adviser",
  "No table here.",
].join("\n");

describe("the Rocks cascade", () => {
  const notes = vault({ "10 Strategy/Rocks - Company to Team.md": md(["type: strategy"], CASCADE) });
  const cascade = parseRockCascade(notes);
  const rocks = parseCompanyRocks(notes, cascade);

  it("reads persons, roles and their Rocks, leaving out persons without Rocks", () => {
    expect(cascade).toEqual([
      {
        person: "Ann Lee",
        role: "Head of Sales",
        rocks: [
          { n: "1", title: "Close the pilot", laddersTo: ["O1", "O3"] },
          { n: "2", title: "Plain title", laddersTo: ["O2"] },
        ],
      },
      { person: "Bo Chan", role: "Engineer", rocks: [{ n: "1", title: "Ship it", laddersTo: ["O4", "O4"] }] },
    ]);
  });

  it("reads company Rocks once per id, with track, desc and the Rocks laddering up", () => {
    expect(rocks).toEqual([
      { id: "O1", desc: "Win ten new clients", track: "Growth", ladderCount: 1 },
      { id: "O2", desc: "Keep every client", track: undefined, ladderCount: 1 },
      { id: "O4", desc: "Ship Close 2.0", track: undefined, ladderCount: 1 },
    ]);
  });

  it("lists each laddering Rock once under each objective it names, in cascade order", () => {
    expect(ladderedTo(cascade, "O1").map((l) => [l.person, l.rock.title])).toEqual([["Ann Lee", "Close the pilot"]]);
    expect(ladderedTo(cascade, "O4").map((l) => [l.person, l.rock.title])).toEqual([["Bo Chan", "Ship it"]]);
    expect(ladderedTo(cascade, "O3")).toHaveLength(1); // listed, though O3 is no company Rock
  });

  it("falls back to any note with rocks in its path, with nothing laddering up", () => {
    const fallback = vault({
      "a.md": "- **O1** — not a rocks note",
      "10 Strategy/Q3 ROCKS.md": "- **O5** — Hire two engineers *(People)*\n### Ann — CEO\n| 1 | x | O5 |",
    });
    const c = parseRockCascade(fallback);
    expect(c).toEqual([]);
    expect(parseCompanyRocks(fallback, c)).toEqual([{ id: "O5", desc: "Hire two engineers", track: "People", ladderCount: 0 }]);
    expect(parseCompanyRocks(vault({ "x.md": "- **O1** — y" }), [])).toEqual([]);
  });

  it.each([
    ["### Ann Lee — Head of Sales (3 Rocks)", "Ann Lee", "Head of Sales"],
    ["### Ann Lee-Head of Sales (1 ROCK)", "Ann Lee", "Head of Sales"],
    ["### Jean-Luc Roy — CTO", "Jean", "Luc Roy — CTO"], // the first dash splits
    ["### Ann Lee — Sales ( 12 rocks ) lead", "Ann Lee", "Sales  lead"],
  ])("splits the heading %j into person %j and role %j", (heading, person, role) => {
    const c = parseRockCascade(vault({ "Rocks - Company to Team.md": `${heading}\n| 1 | Do it | O1 |` }));
    expect(c.map((p) => [p.person, p.role])).toEqual([[person, role]]);
  });

  it.each(["## Ann — CEO", "#### Ann — CEO", "###Ann — CEO", "### Ann CEO"])("does not start a person at %j", (heading) => {
    expect(parseRockCascade(vault({ "Rocks - Company to Team.md": `${heading}\n| 1 | Do it | O1 |` }))).toEqual([]);
  });
});

describe("the vision", () => {
  const body = [
    "# Vision and Mission",
    "> Not in a section",
    "## Our Purpose",
    '> "Give every firm calm."',
    ">",
    "> A second quote is ignored",
    "## Positioning",
    ">For small firms.",
    "### Brand Promise",
    '> "Live in 14 days"',
    "## What Exceptional Looks Like",
    "- **Calm** at month-end",
    "* Clear",
    "- Quick",
    "- Kind",
    "- Fifth is dropped",
    "## Values",
    "- Not exceptional",
  ].join("\n");

  it("fills each field from the first quote or list lines of its section", () => {
    const v = parseVision(vault({ "a.md": "x", "10 Strategy/Vision and Mission.md": body }));
    expect(v).toEqual({
      notePath: "10 Strategy/Vision and Mission.md",
      purpose: "Give every firm calm.",
      positioning: "For small firms.",
      promise: "Live in 14 days",
      exceptional: ["Calm at month-end", "Clear", "Quick", "Kind"],
    });
  });

  it("is empty without a vision note", () => {
    expect(parseVision(vault({ "a.md": "> x" }))).toEqual({ exceptional: [] });
  });
});

describe("the weekly scorecard", () => {
  const body = [
    "| 1 | before any section | x | y |",
    "## Sales Track",
    "| # | Measurable | Owner | Target |",
    "|---|---|---|---|",
    "| 1 | **Calls** booked | Kofi | **≥ 4** | 3 | 5 |",
    "| 2 | Too short | Kofi |",
    "## Notes",
    "| 3 | ignored under Notes | x | y |",
    "## **Finance Section**",
    "| 4 | Cash | Maren | ≥ 250 |",
    "# Level one heading does not end it",
    "| 5 | Invoices | Maren | ≤ 2 |",
    "## Empty track",
    "No rows.",
  ].join("\n");

  it("reads rows of sections, skipping other headings' tables and empty sections", () => {
    expect(parseScorecard(vault({ "Weekly Scorecard.md": body }))).toEqual({
      notePath: "Weekly Scorecard.md",
      sections: [
        { name: "Sales Track", rows: [{ n: "1", measurable: "Calls booked", owner: "Kofi", target: "≥ 4" }] },
        {
          name: "Finance Section",
          rows: [
            { n: "4", measurable: "Cash", owner: "Maren", target: "≥ 250" },
            { n: "5", measurable: "Invoices", owner: "Maren", target: "≤ 2" },
          ],
        },
      ],
    });
  });

  it("has no sections and no note without a scorecard note", () => {
    expect(parseScorecard(vault({ "a.md": body }))).toEqual({ sections: [] });
  });
});

describe("the vault pulse", () => {
  it("counts notes by type, larger first, ties in order of first appearance", () => {
    const notes = vault({
      "1.md": md(["type: product"]),
      "2.md": md(["type: client"]),
      "3.md": md(["type: 0"]),
      "4.md": md(["type: client"]),
      "5.md": md(["type: product"]),
      "6.md": md(["type: Client"]),
      "7.md": "no front matter",
      "8.md": md(["type: false"]),
    });
    expect(vaultPulse(notes)).toEqual({
      notesTotal: 8,
      byType: [
        { type: "untyped", count: 3 },
        { type: "product", count: 2 },
        { type: "client", count: 2 },
        { type: "Client", count: 1 },
      ],
      clientCount: 2,
      productCount: 2,
    });
  });

  it.each([
    [10, 40, 25],
    [40, 40, 100],
    [1, 3, 33],
    [2, 3, 67],
    [0, 0, 0],
  ])("draws %i of %i at %i%%", (count, largest, pct) => {
    expect(barPercent(count, largest)).toBe(pct);
  });
});

describe("finding notes and computing once", () => {
  it("finds the first note in load order whose path holds the words, in any case", () => {
    const notes = vault({ "a/weekly scorecard old.md": "", "b/Weekly Scorecard.md": "" });
    expect(findNoteByPath(notes, "Weekly Scorecard")?.rel_path).toBe("a/weekly scorecard old.md");
    expect(findNoteByPath(notes, "Vision")).toBeUndefined();
  });

  it("parses a note list once and again only for a new list", () => {
    const notes = vault({ "Rocks - Company to Team.md": "- **O1** — x" });
    expect(businessOs(notes)).toBe(businessOs(notes));
    expect(businessOs([...notes])).not.toBe(businessOs(notes));
    expect(businessOs([...notes])).toEqual(businessOs(notes));
  });
});
