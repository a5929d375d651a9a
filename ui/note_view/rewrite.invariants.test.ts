// Properties of the wiki-link rewrite over generated bodies: prose without links and code
// pass through untouched, and every link becomes exactly one link to its encoded target.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { rewriteWikiLinks } from "./rewrite";

const RUNS = { numRuns: 300 };
const plain = fc.string({ unit: fc.constantFrom(..."ab Z9.,()!*_<>&\n\t-é".split("")), maxLength: 40 });
const target = fc
  .string({ unit: fc.constantFrom(..."abcXY 09-_.()&é/".split("")), minLength: 1, maxLength: 16 })
  .filter((t) => t.trim() !== "" && !/\.(png|jpe?g|gif|svg|webp|bmp|avif)$/i.test(t.trim()));

describe("rewriteWikiLinks", () => {
  it("leaves text without wiki links unchanged, whatever else it holds", () => {
    fc.assert(
      fc.property(fc.string({ maxLength: 120 }), (text) => {
        fc.pre(!text.includes("[["));
        expect(rewriteWikiLinks(text)).toBe(text);
      }),
      RUNS,
    );
  });

  it("turns each link into one link to its encoded target and keeps the prose between them", () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(plain, target), { minLength: 1, maxLength: 5 }), plain, (parts, tail) => {
        // "!" right before a link would make it an embed.
        fc.pre(![...parts.map(([p]) => p), tail].some((p) => p.includes("[") || p.includes("]") || p.endsWith("!")));
        const body = parts.map(([p, t]) => `${p}[[${t}]]`).join("") + tail;
        const out = rewriteWikiLinks(body);
        const destinations = [...out.matchAll(/\(<wiki:([^>]*)>\)/g)].map((m) => decodeURIComponent(m[1]));
        expect(destinations).toEqual(parts.map(([, t]) => t.trim()));
        expect(out).not.toContain("[[");
        expect(out.startsWith(parts[0][0])).toBe(true);
        expect(out.endsWith(tail)).toBe(true);
      }),
      RUNS,
    );
  });

  it("never touches links inside inline code or fenced blocks", () => {
    fc.assert(
      fc.property(plain, target, fc.boolean(), (before, t, fenced) => {
        fc.pre(!before.includes("`") && !before.includes("[["));
        const code = fenced ? "```\n[[" + t + "]]\n```" : "`[[" + t + "]]`";
        expect(rewriteWikiLinks(before + code)).toBe(before + code);
      }),
      RUNS,
    );
  });
});
