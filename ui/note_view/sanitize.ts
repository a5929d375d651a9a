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

export const noteSchema: SanitizeSchema = {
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
    // Any class on code: `language-*` picks the highlighter's language.
    code: ["className"],
  },
  protocols: {
    ...base.protocols,
    href: [...LINK_SCHEMES],
    src: [...IMAGE_SCHEMES],
  },
  strip: STRIPPED,
};

// Relative or in-page destinations have no scheme: a colon after `/`, `?` or `#` does
// not start one. Mirrors how the sanitiser reads a URL.
function scheme(url: string): string | null {
  const colon = url.indexOf(":");
  if (colon < 0) return null;
  for (const c of ["/", "?", "#"]) {
    const at = url.indexOf(c);
    if (at > -1 && colon > at) return null;
  }
  return url.slice(0, colon);
}

// The renderer's last URL check, run on every URL attribute after sanitising. It lets the
// program's `wiki:` and `asset:` schemes through (the renderer's default filter would drop
// them) and still refuses everything outside the allow-lists above.
export function noteUrlTransform(url: string, key: string, node: Readonly<Element>): string {
  const s = scheme(url);
  if (s === null) return url;
  const isImage = key === "src" && node.tagName === "img";
  const allowed: readonly string[] = isImage ? IMAGE_SCHEMES : LINK_SCHEMES;
  return allowed.includes(s) ? url : "";
}
