// The one Markdown pipeline of the interface: note bodies, the editor's live preview and
// the assistant's answers are all drawn through it. Text from a note (or from a model) is
// outside input, so the pipeline parses GitHub-flavoured Markdown with raw HTML, cuts the
// HTML down to inert formatting markup, keeps the note's classes away from the
// program's own, adds heading slugs and code highlighting, and checks every URL against
// a scheme allow-list. It refuses (with TooComplex) texts too large or too deeply nested
// to draw safely. Plain data in, a hast tree out, so it also runs in a worker.
import { unified } from "unified";
import type { Processor } from "unified";
import remarkParse from "remark-parse";
import remarkGfm from "remark-gfm";
import remarkRehype from "remark-rehype";
import type { Options as RemarkRehypeOptions } from "remark-rehype";
import rehypeSanitize from "rehype-sanitize";
import GithubSlugger from "github-slugger";
import { headingRank } from "hast-util-heading-rank";
import { toString as hastText } from "hast-util-to-string";
import type { Element, ElementContent, Nodes, Root, RootContent } from "hast";
import type { Image, Root as MdastRoot } from "mdast";
import type { VFile } from "vfile";
import { IMAGE_SCHEMES, LINK_SCHEMES, noteClasses, noteSchema, urlScheme } from "./sanitize";
import { TooComplex, checkMarkdownText, checkTreeDepth } from "./markdown_limits";
import { rewriteWikiLinks } from "./rewrite";
import { ExtraNotLoaded, markdownExtra } from "./markdown_extras";

export { TooComplex };

// Which URL schemes survive in links (`href`) and in image sources (`src`). A URL
// without a scheme (relative, in-page) always survives.
export interface LinkPolicy {
  linkSchemes: readonly string[];
  imageSchemes: readonly string[];
}

// Note bodies: web, mail and phone links, the program's `wiki:` and `asset:` links,
// `data:` for images only.
export const NOTE_POLICY: LinkPolicy = { linkSchemes: LINK_SCHEMES, imageSchemes: IMAGE_SCHEMES };

// A policy that keeps only the given link schemes (for instance "cite", "http", "https",
// "mailto" for an answer whose citations are links) and web images.
export function restrictedPolicy(linkSchemes: readonly string[], imageSchemes: readonly string[] = ["http", "https"]): LinkPolicy {
  return { linkSchemes: [...linkSchemes], imageSchemes: [...imageSchemes] };
}

// Heading slugs numbered on from an earlier part of the same text: `before` holds the
// slugs used so far and is left holding those used after this text.
export interface SlugRecord {
  counts: Record<string, number>;
}

export interface TreeOptions {
  policy?: LinkPolicy;
  slugs?: SlugRecord;
  // Raw HTML shown as its text rather than parsed and sanitised (an assistant's answer).
  htmlAsText?: boolean;
}

// An image keeps its source exactly as written (the renderer would percent-encode it), so
// a relative path such as `img/a b.png` reaches the asset lookup unchanged.
function imageAsWritten(_state: unknown, node: Image): Element {
  const properties: Element["properties"] = { src: node.url };
  if (node.alt !== null && node.alt !== undefined) properties.alt = node.alt;
  return { type: "element", tagName: "img", properties, children: [] };
}

// Footnote ids get their single "user-content-" prefix from the sanitiser, like every
// other id that comes from the text.
const REMARK_REHYPE: RemarkRehypeOptions = {
  allowDangerousHtml: true,
  clobberPrefix: "",
  handlers: { image: imageAsWritten } as RemarkRehypeOptions["handlers"],
};

function hasRaw(node: Nodes): boolean {
  const stack: Nodes[] = [node];
  while (stack.length > 0) {
    const n = stack.pop()!;
    if (n.type === "raw") return true;
    if ("children" in n) for (const child of n.children) stack.push(child);
  }
  return false;
}

// Re-parsing the tree for raw HTML is the dearest step after Markdown parsing itself;
// a text without any HTML skips it and renders the same. The parser is loaded on first
// need (markdown_extras.ts); drawing a text with HTML before it has arrived is refused
// rather than drawn differently.
function rehypeRawWhenPresent() {
  return (tree: Root, file: VFile) => {
    if (!hasRaw(tree)) return tree;
    const parseRaw = markdownExtra("parseRaw");
    if (!parseRaw) throw new ExtraNotLoaded("parseRaw");
    return parseRaw(tree, file) ?? tree;
  };
}

// The tree walks below are recursive; nothing deeper than the limit goes further.
function guardDepth() {
  return (tree: MdastRoot | Root) => {
    checkTreeDepth(tree);
  };
}

// A raw HTML fragment left over (none should be after rehype-raw) is shown as its text.
function rawAsText() {
  return (tree: Root) => {
    walkElements(tree, (node) => {
      node.children = node.children.map((child) =>
        child.type === ("raw" as string) ? ({ type: "text", value: (child as { value: string }).value } as ElementContent) : child,
      );
    });
    tree.children = tree.children.map((child) =>
      child.type === ("raw" as string) ? ({ type: "text", value: (child as { value: string }).value } as RootContent) : child,
    );
  };
}

function walkElements(tree: Root, visit: (node: Element) => void): void {
  const stack: (Root | Element)[] = [tree];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.type === "element") visit(node);
    for (let i = node.children.length - 1; i >= 0; i--) {
      const child = node.children[i];
      if (child.type === "element") stack.push(child);
    }
  }
}

// Every heading without an id gets a slug of its text; repeats are numbered on from the
// record, which then holds the slugs used after this text.
function rehypeSlugs(record: SlugRecord | undefined) {
  return () => (tree: Root) => {
    const slugs = new GithubSlugger();
    if (record) slugs.occurrences = Object.assign(Object.create(null) as Record<string, number>, record.counts);
    walkElements(tree, (node) => {
      if (headingRank(node) && !node.properties.id) node.properties.id = slugs.slug(hastText(node));
    });
    if (record) record.counts = slugs.occurrences;
  };
}

function namesLanguage(node: Element): boolean {
  if (node.tagName !== "code") return false;
  const classes = node.properties.className;
  return Array.isArray(classes) && classes.some((c) => /^lang(uage)?-/.test(String(c)));
}

// Only code that names a language is highlighted (no guessing). The highlighter is loaded
// on first need, like the raw-HTML parser.
function rehypeHighlightShared() {
  return (tree: Root, file: VFile) => {
    const highlight = markdownExtra("highlight");
    if (highlight) return highlight(tree, file) ?? tree;
    let named = false;
    walkElements(tree, (node) => {
      named ||= namesLanguage(node);
    });
    if (named) throw new ExtraNotLoaded("highlight");
    return tree;
  };
}

// URL-bearing properties of the elements that can survive sanitising.
const URL_PROPERTIES: Record<string, readonly string[]> = {
  href: ["a"],
  src: ["img"],
  cite: ["blockquote", "del", "ins", "q"],
};

// The last check on every URL: a scheme outside the policy empties it.
export function policyUrl(policy: LinkPolicy, url: string, property: string, tagName: string): string {
  const s = urlScheme(url);
  if (s === null) return url;
  const allowed = property === "src" && tagName === "img" ? policy.imageSchemes : policy.linkSchemes;
  return allowed.includes(s.toLowerCase()) ? url : "";
}

function rehypeUrls(policy: LinkPolicy) {
  return () => (tree: Root) => {
    walkElements(tree, (node) => {
      for (const [property, tags] of Object.entries(URL_PROPERTIES)) {
        if (!Object.hasOwn(node.properties, property) || !tags.includes(node.tagName)) continue;
        const value = node.properties[property];
        node.properties[property] = policyUrl(policy, String(value ?? ""), property, node.tagName);
      }
    });
  };
}

function rehypeNoteClasses() {
  return (tree: Root) => walkElements(tree, noteClasses);
}

// Order matters: sanitising runs on the parsed raw HTML before slugs and highlighting
// add their ids and `hljs` classes, so the program's own output is never stripped.
function buildProcessor(policy: LinkPolicy, slugs: SlugRecord | undefined, htmlAsText = false) {
  return unified()
    .use(remarkParse)
    .use(guardDepth)
    .use(remarkGfm)
    .use(remarkRehype, REMARK_REHYPE)
    .use(htmlAsText ? rawAsText : rehypeRawWhenPresent)
    .use(guardDepth)
    .use(rehypeSanitize, noteSchema(policy))
    .use(rehypeNoteClasses)
    .use(rehypeSlugs(slugs))
    .use(rehypeHighlightShared)
    .use(rehypeUrls(policy))
    .use(rawAsText) as unknown as Processor<MdastRoot, MdastRoot, Root>;
}

const processors = new Map<LinkPolicy, Processor<MdastRoot, MdastRoot, Root>>();
const textHtmlProcessors = new Map<LinkPolicy, Processor<MdastRoot, MdastRoot, Root>>();

/**
 * The hast tree of a Markdown text, sanitised, with slugs, highlighting and URLs
 * checked against the policy. Throws TooComplex for a text too large or too deeply
 * nested to draw.
 */
export function markdownToTree(markdown: string, options: TreeOptions = {}): Root {
  const policy = options.policy ?? NOTE_POLICY;
  checkMarkdownText(markdown);
  const cache = options.htmlAsText ? textHtmlProcessors : processors;
  let processor = options.slugs ? undefined : cache.get(policy);
  if (!processor) {
    processor = buildProcessor(policy, options.slugs, options.htmlAsText);
    if (!options.slugs) cache.set(policy, processor);
  }
  try {
    return processor.runSync(processor.parse(markdown));
  } catch (e) {
    // A stack overflow in any step counts as too deep.
    if (e instanceof RangeError) throw new TooComplex("nested too deeply");
    throw e;
  }
}

/** A note body's tree: its wiki links and embeds rewritten first. */
export function noteBodyTree(body: string, options: TreeOptions = {}): Root {
  return markdownToTree(rewriteWikiLinks(body), options);
}

/** Drops source positions, which the drawing does not need, before a tree is posted. */
export function withoutPositions(tree: Root): Root {
  const stack: Nodes[] = [tree];
  while (stack.length > 0) {
    const node = stack.pop()!;
    delete node.position;
    if ("children" in node) for (const child of node.children) stack.push(child);
  }
  return tree;
}
