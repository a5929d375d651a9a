// Tailwind makes a rule only for the classes it finds whole in the source. A class written
// straight against an interpolation (`pt-[12vh]${…}`) reads to it as part of a longer
// word, and gets no rule at all. So every className template keeps white space (or its
// own ends) on both sides of each interpolation.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { expect, it } from "vitest";

const UI = import.meta.dirname;

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return e.name === "dist" || e.name === "node_modules" ? [] : sources(path);
    return /\.tsx$/.test(e.name) && !/\.test\./.test(e.name) ? [path] : [];
  });
}

/** The places in `template` (a template literal's body) where an interpolation touches a class. */
function classesAgainstInterpolations(template: string): string[] {
  const found: string[] = [];
  for (let at = template.indexOf("${"); at >= 0; at = template.indexOf("${", at + 2)) {
    let depth = 1;
    let end = at + 2;
    for (; end < template.length && depth > 0; end++) {
      if (template[end] === "{") depth++;
      else if (template[end] === "}") depth--;
    }
    const before = template[at - 1];
    const after = template[end];
    if ((before !== undefined && !/\s/.test(before)) || (after !== undefined && !/\s/.test(after)))
      found.push(template.slice(Math.max(0, at - 20), Math.min(template.length, end + 20)));
    at = end - 2;
  }
  return found;
}

it("finds a class written against an interpolation, on either side", () => {
  expect(classesAgainstInterpolations('px-4 pt-[12vh]${blur ? " backdrop-blur-sm" : ""}')).toHaveLength(1);
  expect(classesAgainstInterpolations('${open ? "a" : "b"}text-sm')).toHaveLength(1);
  expect(classesAgainstInterpolations('px-4 ${blur ? "backdrop-blur-sm" : ""} ${f({ a: 1 })}')).toEqual([]);
});

it("keeps every className template's interpolations apart from its classes", () => {
  const touching = sources(UI).flatMap((file) =>
    [...readFileSync(file, "utf8").matchAll(/className=\{`((?:[^`\\]|\\.)*)`\}/g)].flatMap((m) =>
      classesAgainstInterpolations(m[1]).map((place) => `${relative(UI, file)}: ${place}`),
    ),
  );
  expect(touching).toEqual([]);
});
