// What raw HTML and link destinations a note may carry. Notes come from a shared
// repository, so their HTML is outside input: it is reduced to inert formatting markup
// (GitHub's sanitising rules, extended for classes and the program's own link schemes),
// and every URL-bearing attribute is checked against one scheme allow-list.
import { defaultSchema } from "rehype-sanitize";
import type { Options as SanitizeSchema } from "rehype-sanitize";
import type { Element } from "hast";

const base = defaultSchema;
const baseAttributes = base.attributes ?? {};

// Link and image schemes the body may use. `wiki:` and `asset:` are the program's own
// (see rewrite.ts); `data:` is kept for images only, where it cannot run anything.
export const LINK_SCHEMES = ["http", "https", "mailto", "tel", "wiki", "asset"] as const;
export const IMAGE_SCHEMES = ["http", "https", "data", "wiki", "asset"] as const;

// Elements removed together with everything inside them: their content is code, style or
// a fallback for embedded content, never text meant for the reader.
const STRIPPED = [
  "script",
  "style",
  "template",
  "noscript",
  "iframe",
  "frame",
  "frameset",
  "object",
  "embed",
  "applet",
  "svg",
  "math",
  "textarea",
  "select",
];

// The sanitiser's rules for a text whose links may use `linkSchemes` and whose images
// may use `imageSchemes`.
export function noteSchema(policy: { linkSchemes: readonly string[]; imageSchemes: readonly string[] }): SanitizeSchema {
  return {
    ...base,
    tagNames: [
      ...(base.tagNames ?? []),
      "mark",
      "abbr",
      "u",
      "small",
      "cite",
      "dfn",
      "caption",
      "colgroup",
      "col",
      "figure",
      "figcaption",
    ],
    attributes: {
      ...baseAttributes,
      span: [...(baseAttributes.span ?? []), "className"],
      div: [...(baseAttributes.div ?? []), "className"],
      pre: [...(baseAttributes.pre ?? []), "className"],
      code: ["className"],
    },
    protocols: {
      ...base.protocols,
      href: [...policy.linkSchemes],
      src: [...policy.imageSchemes],
    },
    strip: STRIPPED,
  };
}

// Classes a text writes itself never reach the program's stylesheet: on the elements that
// may carry any class, each class gets the "user-content-" prefix (as ids do), so
// `fixed inset-0 z-50` or `wikilink` style nothing. Only `language-*` on code stays, to
// pick the highlighter's language. Classes the sanitiser allows elsewhere are fixed values
// of the Markdown renderer's own (task lists, footnotes).
export const USER_CLASS_PREFIX = "user-content-";
const FREE_CLASSES = new Set(["span", "div", "pre", "code"]);

export function noteClasses(node: Element): void {
  if (!FREE_CLASSES.has(node.tagName)) return;
  const classes = node.properties.className;
  if (classes === undefined || classes === null) return;
  const list = Array.isArray(classes) ? classes.map(String) : String(classes).split(/[ \t\n\f\r]+/);
  const kept = list
    .filter((c) => c !== "")
    .map((c) => (node.tagName === "code" && /^language-./.test(c) ? c : USER_CLASS_PREFIX + c));
  if (kept.length === 0) delete node.properties.className;
  else node.properties.className = kept;
}

// Relative or in-page destinations have no scheme: a colon after `/`, `?` or `#` does
// not start one. Mirrors how the sanitiser reads a URL.
export function urlScheme(url: string): string | null {
  const colon = url.indexOf(":");
  if (colon < 0) return null;
  for (const c of ["/", "?", "#"]) {
    const at = url.indexOf(c);
    if (at > -1 && colon > at) return null;
  }
  return url.slice(0, colon);
}
