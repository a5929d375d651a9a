import { describe, expect, it } from "vitest";
import { MAX_BLOCK_SIZE, MAX_KEYS, frontMatterKeys, parseFrontMatterYaml, splitFrontMatter, textForm } from "./frontmatter";
import type { YamlValue } from "./types";

describe("splitFrontMatter", () => {
  it.each([
    ["no opening hyphens", "# Title\nbody", {}, "# Title\nbody"],
    ["opening line followed directly by a closing line", "---\n---\nBody", {}, "---\n---\nBody"],
    ["empty block", "---\n\n---\nBody", {}, "Body"],
    ["plain block", "---\ntitle: A\n---\nBody\n", { title: "A" }, "Body\n"],
    ["CR LF line ends", "---\r\ntitle: A\r\nn: 2\r\n---\r\nBody\r\n", { title: "A", n: 2 }, "Body\r\n"],
    ["closing line without a line break", "---\ntitle: A\n---", { title: "A" }, ""],
    ["rest of the closing line joins the body", "---\ntitle: A\n--- tail\nBody", { title: "A" }, " tail\nBody"],
    ["four hyphens do not open", "----\ntitle: A\n---\nBody", {}, "----\ntitle: A\n---\nBody"],
    ["opening line with trailing text", "--- x\ntitle: A\n---\nBody", {}, "--- x\ntitle: A\n---\nBody"],
    ["no closing line", "---\ntitle: A\nBody", {}, "---\ntitle: A\nBody"],
    ["first closing line wins", "---\na: 1\n---\nb\n---\nc", { a: 1 }, "b\n---\nc"],
    ["syntax error keeps the body split", "---\na: [1, 2\n---\nBody", {}, "Body"],
    ["duplicated key keeps the body split", "---\na: 1\na: 2\n---\nBody", {}, "Body"],
  ])("%s", (_name, text, frontmatter, body) => {
    expect(splitFrontMatter(text)).toEqual({ frontmatter, body });
  });
});

describe("parseFrontMatterYaml", () => {
  it.each<[string, string, Record<string, YamlValue>]>([
    ["dates stay text", "review_date: 2026-03-01\nat: 2026-03-01T10:00:00Z", { review_date: "2026-03-01", at: "2026-03-01T10:00:00Z" }],
    ["octal and hexadecimal integers", "a: 0o17\nb: 0x1F\nc: -12\nd: +7\ne: 012", { a: 15, b: 31, c: -12, d: 7, e: 12 }],
    ["floats", "a: .inf\nb: -.Inf\nc: 1.50\nd: 1e3", { a: Infinity, b: -Infinity, c: 1.5, d: 1000 }],
    ["null spellings", "a:\nb: ~\nc: null\nd: Null\ne: NULL\nf: nUll", { a: null, b: null, c: null, d: null, e: null, f: "nUll" }],
    ["flag spellings", "a: true\nb: False\nc: TRUE\nd: yes\ne: on\nf: tRue", { a: true, b: false, c: true, d: "yes", e: "on", f: "tRue" }],
    ["explicit timestamp and binary tags stay text", "a: !!timestamp 2020-01-01\nb: !!binary aGk=", { a: "2020-01-01", b: "aGk=" }],
    ["anchors and aliases", "base: &b [x, y]\ncopy: *b", { base: ["x", "y"], copy: ["x", "y"] }],
    ["merge keys, own keys win", "d: &d {a: 1, b: 2}\ne:\n  <<: *d\n  b: 3", { d: { a: 1, b: 2 }, e: { a: 1, b: 3 } }],
    ["keys become text", "2024: a\ntrue: b\n~: c\n0x10: d", { "2024": "a", true: "b", null: "c", "16": "d" }],
    ["an unquoted wiki link is a nested list", "owner: [[Ann Lee]]", { owner: [["Ann Lee"]] }],
    ["__proto__ is an ordinary key", "__proto__: x", { ["__proto__"]: "x" }],
  ])("%s", (_name, block, expected) => {
    const fm = parseFrontMatterYaml(block);
    expect(fm).toEqual(expected);
    expect(Object.getPrototypeOf(fm)).toBe(Object.prototype);
  });

  it.each([
    ["empty block", ""],
    ["only comments", "# nothing here\n"],
    ["null document", "~"],
    ["a single text", "just words"],
    ["a list", "- a\n- b"],
    ["syntax error", "a: [1, 2"],
    ["bad indentation", "a: 1\n  b: 2\n c: 3"],
    ["duplicated key", "a: 1\nb: 2\na: 3"],
    ["keys equal only as text", "1: a\n'1': b"],
    ["duplicated nested key", "a:\n  x: 1\n  x: 2"],
    ["NUL character", "a: b\0c"],
    ["a second document", "a: 1\n...\nb: 2"],
    ["undefined alias", "a: *nowhere"],
    ["alias explosion", aliasBomb()],
    ["self-referencing anchor", "a: &x [*x]"],
  ])("%s gives an empty mapping", (_name, block) => {
    expect(parseFrontMatterYaml(block)).toEqual({});
  });

  it("reads nesting up to 100 levels and refuses deeper", () => {
    // The top mapping is level 1; each "[" opens one more.
    const nested = (levels: number) => `a: ${"[".repeat(levels - 1)}x${"]".repeat(levels - 1)}`;
    expect(parseFrontMatterYaml(nested(100))).not.toEqual({});
    expect(parseFrontMatterYaml(nested(101))).toEqual({});
    expect(parseFrontMatterYaml(nested(5000))).toEqual({});
  });

  it.each([
    ["30,000 keys and a flow mapping", Array.from({ length: 30_000 }, (_, i) => `k${i}: ${i}`).join("\n") + "\nf: {a: 1}"],
    ["more keys than allowed, simple", Array.from({ length: MAX_KEYS + 1 }, (_, i) => `k${i}: v`).join("\n")],
    ["more keys than allowed, nested", "m:\n" + Array.from({ length: MAX_KEYS }, (_, i) => `  k${i}: v`).join("\n") + "\nx: 1"],
    ["a block over the size bound", "note: " + "x".repeat(MAX_BLOCK_SIZE)],
    ["a duplicate after many keys in a flow mapping", "m: {" + Array.from({ length: 900 }, (_, i) => `k${i}: ${i}`).join(", ") + ", k3: again}"],
    ["an alias bomb", "a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\nc: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]"],
    ["flow nesting far too deep", "a: " + "[".repeat(20_000) + "]".repeat(20_000)],
  ])("%s counts as no front matter", (_name, block) => {
    expect(parseFrontMatterYaml(block)).toEqual({});
    expect(splitFrontMatter("---\n" + block + "\n---\nBody")).toEqual({ frontmatter: {}, body: "Body" });
  });

  it("reads a block just within the bounds", () => {
    // Keys count at every level: 998 here, one for m and one inside it.
    const block = Array.from({ length: MAX_KEYS - 2 }, (_, i) => `k${i}: ${i}`).join("\n") + "\nm: {a: 1}";
    const fm = parseFrontMatterYaml(block);
    expect(Object.keys(fm)).toHaveLength(MAX_KEYS - 1);
    expect(fm.m).toEqual({ a: 1 });
  });

  it("remembers the keys in the order they stand", () => {
    expect(frontMatterKeys(parseFrontMatterYaml("b: 1\n2024: x\na: 2"))).toEqual(["b", "2024", "a"]);
  });
});

function aliasBomb(): string {
  const lines = ["a: &a [x, x, x, x, x, x, x, x, x]"];
  for (let i = 1; i < 10; i++) {
    const prev = String.fromCharCode(96 + i);
    const name = String.fromCharCode(97 + i);
    lines.push(`${name}: &${name} [${Array(9).fill(`*${prev}`).join(", ")}]`);
  }
  return lines.join("\n");
}

describe("textForm", () => {
  it.each<[YamlValue | undefined, string]>([
    ["Ann Lee", "Ann Lee"],
    ["", ""],
    [42, "42"],
    [-3.25, "-3.25"],
    [1.0, "1"],
    [0.1, "0.1"],
    [1e21, "1000000000000000000000"],
    [1.5e22, "15000000000000000000000"],
    [1e-7, "0.0000001"],
    [-2.5e-8, "-0.000000025"],
    [Infinity, ".inf"],
    [-Infinity, "-.inf"],
    [NaN, ".nan"],
    [true, "true"],
    [false, "false"],
    [null, "null"],
    [["a", 1, null, true], "a,1,,true"],
    [[["Ann Lee"]], "Ann Lee"],
    [[], ""],
  ])("%j → %j", (value, text) => {
    expect(textForm(value)).toBe(text);
  });

  it("reads a mapping as its entries in block order", () => {
    expect(textForm(parseFrontMatterYaml("m: {b: 1, 7: [x, y]}").m)).toBe("b: 1, 7: x,y");
  });
});
