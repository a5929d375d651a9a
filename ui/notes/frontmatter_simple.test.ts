import { describe, expect, it } from "vitest";
import { frontMatterKeys, parseFrontMatterYaml, parseFrontMatterYamlFully } from "./frontmatter";
import { readSimpleFrontMatter } from "./frontmatter_simple";

// The quick reader must either decline a block or give exactly what the full parser gives.
function expectSameAsParser(block: string) {
  const quick = parseFrontMatterYaml(block);
  const full = parseFrontMatterYamlFully(block);
  expect(quick, JSON.stringify(block)).toEqual(full);
  expect(frontMatterKeys(quick), JSON.stringify(block)).toEqual(frontMatterKeys(full));
}

describe("readSimpleFrontMatter", () => {
  it.each([
    "title: Plan\ntype: moc\nstatus: on hold",
    "review_date: 2026-03-01\ncount: 12\nratio: 1.50\nbig: 1e3\noct: 0o17\nhex: 0x1F\nlead: 012",
    "a: null\nb: Null\nc: NULL\nd: nUll\ne: true\nf: False\ng: yes\nh:",
    "tags: [ops, '#sales', \"x y\", 2026, null]\nempty: []\ntight: [a,b]",
    "tags:\n  - ops\n  - 'q3'\nnext: 1",
    "tags:\n- ops\n- 2\n\n# note\nowner: \"[[Ann Lee]]\"",
    "title: Ann's plan, v2\nnote: \"a # b\"\nquote: 'x: y'",
    "title: Übersicht naïve café 🎉",
    "null: a\nTrue: b\n_x: c",
    "title: Plan\r\ntags: [a]\r\n",
    Array.from({ length: 40 }, (_, i) => `key_${i}: ${i}`).join("\n"),
    "",
    "# only a comment\n\n",
  ])("reads %j like the parser", (block) => {
    expect(readSimpleFrontMatter(block)).toBeDefined();
    expectSameAsParser(block);
  });

  it.each([
    ["nested mapping", "a:\n  b: 1"],
    ["multi-line scalar", "title: a\n  continued"],
    ["comment after a value", "title: a # c"],
    ["colon in a plain value", "time: 12:30"],
    ["nested flow list", "owner: [[Ann Lee]]"],
    ["flow mapping", "m: {a: 1}"],
    ["block scalar", "text: |\n  line"],
    ["anchor and alias", "a: &x 1\nb: *x"],
    ["explicit tag", "a: !!str 1"],
    ["duplicated key", "a: 1\na: 2"],
    ["duplicated key among many", [...Array.from({ length: 40 }, (_, i) => `key_${i}: ${i}`), "key_3: x"].join("\n")],
    ["keys equal as values", "true: 1\nTrue: 2"],
    ["tab", "a:\t1"],
    ["second document", "a: 1\n...\nb: 2"],
    ["list under a key with a value", "a: 1\n- x"],
    ["uneven list", "a:\n  - x\n- y"],
    ["uneven list with trailing blanks", "a:\n  - x  \n- y "],
    ["indented key with trailing blanks", "a: 1\n  b: 2 "],
    ["escape in double quotes", 'a: "x\\ty"'],
    ["quoted comma in a flow list", "a: ['x, y']"],
    ["key over the parser's length limit", `${"k".repeat(1100)}: v`],
    ["no-break space", "a: x\u00a0y"],
    ["lone surrogate", "a: x\ud800y"],
    ["lone carriage return", "a: x\ry"],
  ])("leaves a block with %s to the parser", (_name, block) => {
    expect(readSimpleFrontMatter(block)).toBeUndefined();
  });

  it("agrees with the parser on thousands of generated blocks", () => {
    // Mostly well-formed lines, salted with the shapes the quick reader must decline.
    const keys = ["title", "tags", "a", "null", "True", "key_2", "x-y", "_"];
    const oddKeys = ["<<", "1", "k".repeat(1030), "a b", "'q'"];
    const seps = [": ", ":  "];
    const oddSeps = [":", " : ", ":\t"];
    const values = [
      "Plan", "2026-03-01", "0o17", "0x1F", "0x1g", "1e3", "12", "-12", "+7", "012", "1_000", "3.0", "1.50",
      "null", "Null", "nUll", "true", "TRUE", "yes", "a, b", "Ann's plan", '"quoted"', "'single'", '"a # b"',
      "[a, b]", "[a,b]", "[ ]", "[]", "[1, x, null]", "['#ops', \"x\"]", '"[[Ann Lee]]"', "a#c", "Übersicht",
      "emoji 🎉", "a  b", "", "a & b", "50%", "why?", "a - b", "x|y", "a>b", "a*b", "a!", "a@b",
    ];
    const oddValues = [
      ".5", "-.inf", ".inf", "~", "'it''s'", '"esc\\n"', "[a, [b]]", "[a, ]", "[[Ann Lee]]", "a #c", "x: y",
      "12:30", "|", ">", "&a x", "*a", "!foo x", "- x", "a\tb", "{a: 1}", "a [b]", "%x", "@x", "`x`",
      "'unclosed", '"unclosed', "a\u00a0b", "x\u2028y", "a,b,", "-x", "?x", ":x",
    ];
    const items = ["- item", "  - item", "- 7", "  - 'q'", "-   spaced", "- null", "- [a]", "- a: b", "-", "    - x"];
    const extras = ["# comment", "  # c", "", "   ", "...", "---", "  continued", "\t- x"];
    let seed = 7;
    const rand = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000;
    const pick = <T,>(xs: T[]) => xs[Math.floor(rand() * xs.length)];
    const odd = <T,>(usual: T[], rare: T[]) => (rand() < 0.08 ? pick(rare) : pick(usual));
    let handled = 0;
    const total = 4000;
    for (let i = 0; i < total; i++) {
      const lines: string[] = [];
      const count = 1 + Math.floor(rand() * 6);
      for (let l = 0; l < count; l++) {
        const r = rand();
        let line: string;
        if (r < 0.65) line = `${odd(keys, oddKeys)}${odd(seps, oddSeps)}${odd(values, oddValues)}`;
        else if (r < 0.9) line = pick(items);
        else line = pick(extras);
        lines.push(rand() < 0.15 ? line + pick([" ", "   "]) : line);
      }
      const block = lines.join(rand() < 0.2 ? "\r\n" : "\n");
      if (readSimpleFrontMatter(block) !== undefined) handled++;
      expectSameAsParser(block);
    }
    // The comparison only means something if the quick reader took a fair share.
    expect(handled).toBeGreaterThan(total / 10);
  });
});
