import { describe, expect, it } from "vitest";
import { cellText } from "./cell_text";
import { folderContents, folderCrumbs, housekeeping, tagFontSize } from "./catalogue";
import { md, vault } from "./test_notes";
import { windowRange } from "./windowing";

describe("cell text", () => {
  it.each([
    [undefined, "—"],
    [null, "—"],
    ["[[Ann Lee|Ann]]", "Ann"],
    ['  "[[Ann Lee|Ann]]" ', "Ann"],
    ["[[Ann Lee]]", "Ann Lee"],
    ["[[a|b|c ]]", "c"],
    ["[[Ann Lee|]]", "Ann Lee|"],
    ["see [[Ann Lee]]", "see [[Ann Lee]]"],
    ["[[a]] and [[b]]", "[[a]] and [[b]]"],
    [["x", "y"], "x, y"],
    [[["Ann Lee"]], "Ann Lee"],
    [["[[A|a]]", null, 3], "a, —, 3"],
    [12.5, "12.5"],
    [false, "false"],
    [{ a: 1 }, "a: 1"],
  ])("shows %j as %j", (value, text) => {
    expect(cellText(value as never)).toBe(text);
  });
});

describe("folder contents", () => {
  const notes = vault({
    "10 Strategy/Plan.md": "",
    "10 Strategy/2026/Q3/Plan.md": "",
    "10 Strategy/2026/Budget.md": "",
    "10 Strategy/10 Later/x.md": "",
    "10 Strategy/2 Soon/y.md": "",
    "10 Strategy/alpha.md": "",
    "10 Strategy Old/z.md": "",
    "Home.md": "",
  });

  it("counts notes at any depth under their subfolder and lists the folder's own notes", () => {
    const c = folderContents(notes, "10 Strategy");
    expect(c.subfolders).toEqual([
      { name: "2 Soon", count: 1 },
      { name: "10 Later", count: 1 },
      { name: "2026", count: 2 },
    ]);
    expect(c.notes.map((n) => n.rel_path)).toEqual(["10 Strategy/alpha.md", "10 Strategy/Plan.md"]);
  });

  it("treats the empty path as the top level", () => {
    const c = folderContents(notes, "");
    expect(c.subfolders).toEqual([
      { name: "10 Strategy", count: 6 },
      { name: "10 Strategy Old", count: 1 },
    ]);
    expect(c.notes.map((n) => n.name)).toEqual(["Home"]);
  });

  it("gives one crumb per piece with its path", () => {
    expect(folderCrumbs("")).toEqual([]);
    expect(folderCrumbs("a/b c/d")).toEqual([
      { name: "a", path: "a" },
      { name: "b c", path: "a/b c" },
      { name: "d", path: "a/b c/d" },
    ]);
  });
});

describe("housekeeping", () => {
  it("finds empty notes and notes lacking type, status or tags", () => {
    const h = housekeeping(
      vault({
        "full.md": md(["type: a", "status: b", "tags: [x]"], "text"),
        "blank.md": md(["type: a", "status: b", "tags: [x]"], "\n  \n\t\n"),
        "nothing.md": "",
        "no-status.md": md(["type: a", "status: false", "tags: [x]"], "x"),
        "zero-type.md": md(["type: 0", "status: b", "tags: [x]"], "x"),
        "text-tags.md": md(["type: a", "status: b", "tags: x, y"], "x"),
      }),
    );
    expect(h.empty.map((n) => n.name)).toEqual(["blank", "nothing"]);
    expect(h.missing.map((n) => n.name)).toEqual(["nothing", "no-status", "zero-type", "text-tags"]);
  });
});

describe("tag sizes", () => {
  it.each([
    [2, 8, 12],
    [8, 8, 15],
    [1, 4, 12],
    [0, 0, 11],
  ])("a tag used %i times of at most %i is %i px", (count, largest, px) => {
    expect(tagFontSize(count, largest)).toBe(px);
  });
});

describe("windowed rows", () => {
  const g = { count: 1000, rowHeight: 50, listTop: 200, viewport: 500, overscan: 2 };
  it.each([
    [0, 0, 8], // list starts 200 px down: rows 0..5 visible, plus 2
    [200, 0, 12],
    [1200, 18, 32],
    [49_900, 992, 1000],
    [99_999, 1000, 1000],
  ])("scrolled to %i draws rows %i to %i", (scrollTop, start, end) => {
    expect(windowRange({ ...g, scrollTop })).toEqual([start, end]);
  });
});
