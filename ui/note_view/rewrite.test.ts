import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { replaceDoubleBrackets, rewriteWikiLinks } from "./rewrite";

describe("rewriteWikiLinks", () => {
  it.each([
    ["alias with heading", "[[Roadmap#Q3|plan]]", "[plan](<wiki:Roadmap%23Q3>)"],
    ["heading reads with ›", "[[Roadmap#Q3]]", "[Roadmap › Q3](<wiki:Roadmap%23Q3>)"],
    ["plain link, trimmed", "see [[ Ann Lee ]].", "see [Ann Lee](<wiki:Ann%20Lee>)."],
    ["empty alias still wins", "[[Plan|]]", "[](<wiki:Plan>)"],
    ["third piece ignored", "[[Plan|a|b]]", "[a](<wiki:Plan>)"],
    ["alias # also replaced", "[[Plan|a#b]]", "[a › b](<wiki:Plan>)"],
    ["image embed with alias", "![[logo.png|small]]", "![logo\\.png](<asset:logo.png>)"],
    ["image embed, spaces, any case", "![[my chart.PNG]]", "![my chart\\.PNG](<asset:my%20chart.PNG>)"],
    ["note embed", "![[Roadmap]]", "[↪ Roadmap](<wiki:Roadmap>)"],
    ["note embed with alias", "![[Roadmap#Q3| the plan ]]", "[↪ the plan](<wiki:Roadmap%23Q3>)"],
    ["note embed with empty alias", "![[Roadmap|]]", "[↪ Roadmap](<wiki:Roadmap>)"],
    ["parenthesis cannot end the destination", "[[a (draft]]", "[a \\(draft](<wiki:a%20(draft>)"],
    ["brackets in the text are escaped", "[[a[b]]", "[a\\[b](<wiki:a%5Bb>)"],
    ["markup in the text is escaped", "[[*Draft* <b>|_x_ &amp;]]", "[\\_x\\_ \\&amp\\;](<wiki:*Draft*%20%3Cb%3E>)"],
    ["path target", "[[folder/Plan.md]]", "[folder\\/Plan\\.md](<wiki:folder%2FPlan.md>)"],
    ["empty brackets are not a link", "[[]] and [[ ]]", "[[]] and [](<wiki:>)"],
  ])("%s", (_name, input, expected) => {
    expect(rewriteWikiLinks(input)).toBe(expected);
  });

  it.each([
    ["inline code", "a `[[Plan]]` b [[Plan]]", "a `[[Plan]]` b [Plan](<wiki:Plan>)"],
    ["fenced block", "```\n[[Plan]]\n![[x.png]]\n```\n[[Plan]]", "```\n[[Plan]]\n![[x.png]]\n```\n[Plan](<wiki:Plan>)"],
    ["fence with language", "```js\nconst a = `[[x]]`;\n```", "```js\nconst a = `[[x]]`;\n```"],
    ["text between two spans", "`a` [[B]] `c`", "`a` [B](<wiki:B>) `c`"],
  ])("leaves code untouched: %s", (_name, input, expected) => {
    expect(rewriteWikiLinks(input)).toBe(expected);
  });

  it("leaves text without wiki links unchanged", () => {
    const text = "# Title\n\n[a](http://x) ![b](img/b.png) [not] [[unclosed\n";
    expect(rewriteWikiLinks(text)).toBe(text);
  });
});

describe("double-bracket scanning", () => {
  const regexReplace = (text: string, open: "[[" | "![[") =>
    text.replace(open === "[[" ? /\[\[([^\]]+)\]\]/g : /!\[\[([^\]]+)\]\]/g, (_m, inner: string) => "<" + inner + ">");

  it("finds exactly what the plain pattern finds", () => {
    const pieces = fc.constantFrom("[", "]", "!", "[[", "]]", "![[", "a", " ", "\n", "|", "#", "`");
    fc.assert(
      fc.property(fc.array(pieces, { maxLength: 40 }).map((a) => a.join("")), (text) => {
        for (const open of ["[[", "![["] as const) {
          expect(replaceDoubleBrackets(text, open, (inner) => "<" + inner + ">")).toBe(regexReplace(text, open));
        }
      }),
      { numRuns: 3000 },
    );
  });

  it("rewrites a body of 60,000 unclosed openings with one closed link at the end", () => {
    const body = "[[".repeat(60_000) + "x]] ![[" + "[".repeat(60_000) + "y.png]]";
    const out = rewriteWikiLinks(body);
    // The first opening takes the rest of the openings as its target, as the pattern does.
    expect(out).toContain("(<wiki:" + "%5B".repeat(119_998) + "x>)");
    expect(out.endsWith("(<asset:" + "%5B".repeat(60_000) + "y.png>)")).toBe(true);
  });
});
