import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { isStill, sparkAmplitude, toDial } from "./motion";
import { MOTION_TOKEN_NAMES, MOTION_TOKENS, durationVar, easingVar } from "./motion_tokens";

describe("motion dial", () => {
  it.each([
    [3, false, 1],
    [2, false, 0.6],
    [1, false, 0.28],
    [0, false, 0],
    [3, true, 0],
    [1, true, 0],
  ])("dial %i with reduced motion %s moves the spark at amplitude %d", (dial, reduced, amplitude) => {
    expect(sparkAmplitude(dial, reduced)).toBe(amplitude);
    expect(isStill(dial, reduced)).toBe(amplitude === 0);
  });

  it.each([
    [-1, 0],
    [7, 3],
    [2.4, 2],
    [Number.NaN, 0],
  ])("brings %d to dial %i", (value, dial) => {
    expect(toDial(value)).toBe(dial);
  });
});

// kit.css carries the tokens as custom properties; they must agree with the table in code.
describe("motion tokens in kit.css", () => {
  const css = readFileSync(join(import.meta.dirname, "kit.css"), "utf8");

  function block(selectorStart: string): Map<string, string> {
    const at = css.indexOf(selectorStart);
    expect(at, selectorStart).toBeGreaterThanOrEqual(0);
    const body = css.slice(css.indexOf("{", at) + 1, css.indexOf("}", at));
    const vars = new Map<string, string>();
    for (const m of body.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) vars.set(m[1], m[2].trim());
    return vars;
  }

  const blocks: [string, string, "normal" | "sober"][] = [
    ["the root", ":root {", "normal"],
    ["reduced motion", "@media (prefers-reduced-motion: reduce) {\n  :root,", "sober"],
    ["dial 0 and sober areas", '[data-amp="0"],\n[data-amp-sober] {', "sober"],
  ];
  it.each(blocks)("%s", (_name, selector, column) => {
    const vars = block(selector);
    for (const name of MOTION_TOKEN_NAMES) {
      const token = MOTION_TOKENS[name][column];
      expect(vars.get(durationVar(name)), name).toBe(`${token.duration}s`);
      expect(vars.get(easingVar(name)), name).toBe(token.easing);
    }
  });
});
