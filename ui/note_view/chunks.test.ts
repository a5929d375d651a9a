import { describe, expect, it } from "vitest";
import { needsWholeText, splitBlocks } from "./chunks";

// Every piece boundary as "last line of the piece | first line of the next".
function cuts(text: string, size = 1): string[] {
  const pieces = splitBlocks(text, size);
  expect(pieces.join("")).toBe(text);
  return pieces.slice(1).map((p, i) => {
    const before = pieces[i].split("\n");
    return before[before.length - 2] + "|" + p.split("\n")[0];
  });
}

describe("splitBlocks", () => {
  it.each([
    ["paragraphs", "a\n\nb\n\nc", ["|b", "|c"]],
    ["nothing to cut", "one line", []],
    ["fenced block with blank lines", "p\n\n```js\nx\n\ny\n```\n\nq", ["|```js", "|q"]],
    ["tilde fence closed only by its own mark", "p\n\n~~~~\na\n\n```\n\nb\n~~~~\n\nq", ["|~~~~", "|q"]],
    ["loose list items", "- a\n\n- b\n\n  more b\n\nafter", ["|after"]],
    ["ordered list", "1. a\n\n2) b\n\nafter", ["|after"]],
    ["block quote", "> a\n\n> b\n\nafter", ["|after"]],
    ["indented code", "p\n\n    code\n\n    more\n\nafter", ["|after"]],
    ["html block holding blank lines", "<div>\n\ninside\n\n</div>\n\nafter", ["|after"]],
    ["pre block", "<pre>\n\nx\n\n</pre>\n\nafter", ["|after"]],
    ["comment across blank lines", "a <!-- note\n\nstill\n-->\n\nafter", ["|after"]],
    ["void and self-closing tags do not hold", "a<br>\n\nb <x/>\n\nc", ["|b <x/>", "|c"]],
  ])("%s", (_name, text, expected) => {
    expect(cuts(text)).toEqual(expected);
  });

  it("gathers short blocks up to the piece size", () => {
    const text = Array.from({ length: 10 }, (_, i) => "paragraph " + i).join("\n\n");
    const pieces = splitBlocks(text, 40);
    expect(pieces.join("")).toBe(text);
    expect(pieces.length).toBeGreaterThan(2);
    pieces.slice(0, -1).forEach((p) => expect(p.length).toBeGreaterThanOrEqual(40));
  });

  it.each([
    ["a [link][ref]\n\n[ref]: https://example.com", true],
    ["a note[^1]\n\n[^1]: the note", true],
    ["- [ ] a task\n\n[x] not a definition", false],
    ["[" + "a".repeat(999) + "]: https://example.com", true],
    ["[" + "a".repeat(1000) + "]: a label too long to define anything", false],
    ["[\n".repeat(3000) + "prose ".repeat(3000), false],
  ])("needsWholeText(%j) is %s", (text, expected) => {
    expect(needsWholeText(text)).toBe(expected);
  });
});
