// The text of a front-matter value in a dashboard cell.
import { textForm } from "../notes/frontmatter";
import type { FrontMatter, YamlValue } from "../notes/types";

// One wiki link, optionally in double quotes, with blanks around it.
const ONE_LINK = /^\s*"?\[\[([^\]]+)\]\]"?\s*$/;

/**
 * "—" for a missing or null value; a list as its items joined by ", "; a text that is a
 * single wiki link as its alias (the part after the last "|"), or its inner text when the
 * alias is empty; anything else in its text form.
 */
export function cellText(value: YamlValue | undefined): string {
  if (value === undefined || value === null) return "—";
  if (Array.isArray(value)) return value.map(cellText).join(", ");
  if (typeof value === "string") {
    const m = ONE_LINK.exec(value);
    if (m) {
      const inner = m[1];
      const alias = inner.slice(inner.lastIndexOf("|") + 1).trim();
      return alias === "" ? inner : alias;
    }
    return value;
  }
  return textForm(value);
}

/**
 * A front-matter entry by key, or undefined: only the mapping's own entries count, so a
 * column named "constructor" or "toString" reads as missing in notes without it.
 */
export function frontMatterValue(fm: FrontMatter, key: string): YamlValue | undefined {
  return Object.hasOwn(fm, key) ? fm[key] : undefined;
}
