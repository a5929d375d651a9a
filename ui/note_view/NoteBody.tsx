// Renders one note body: wiki links and embeds rewritten into the program's link schemes,
// GitHub-flavoured Markdown with raw HTML made inert, heading slugs and highlighted code,
// every link and image drawn by the program in the "prose-orvo" typography.
import { createContext, memo, useContext, useEffect, useMemo, useState } from "react";
import type { MouseEvent, ReactNode } from "react";
import Markdown from "react-markdown";
import type { Components, Options as MarkdownOptions } from "react-markdown";
import remarkGfm from "remark-gfm";
import rehypeRaw from "rehype-raw";
import rehypeSanitize from "rehype-sanitize";
import rehypeSlug from "rehype-slug";
import rehypeHighlight from "rehype-highlight";
import type { Image } from "mdast";
import type { Element, Nodes, Root } from "hast";
import GithubSlugger from "github-slugger";
import { headingRank } from "hast-util-heading-rank";
import { toString as hastText } from "hast-util-to-string";
import { visit } from "unist-util-visit";
import type { LinkIndex, VaultNote } from "../notes/types";
import { openExternal } from "../bridge/invoke";
import { rewriteWikiLinks } from "./rewrite";
import { noteSchema, noteUrlTransform } from "./sanitize";
import { CHUNK_SIZE, PROGRESSIVE_ABOVE, needsWholeText, splitBlocks } from "./chunks";
import { NoteImage } from "./NoteImage";
import { WikiLink } from "./WikiLink";
import "./prose.css";

export interface NoteBodyProps {
  body: string;
  vaultPath: string;
  linkIndex: LinkIndex;
  onOpenNote: (note: VaultNote) => void;
  // Where piece-by-piece rendering starts and how long a piece is; tests make these small.
  progressive?: { above: number; chunkSize: number };
}

// An image keeps its source exactly as written (the renderer would percent-encode it), so
// a relative path such as `img/a b.png` reaches the asset lookup unchanged.
function imageAsWritten(_state: unknown, node: Image): Element {
  const properties: Element["properties"] = { src: node.url };
  if (node.alt !== null && node.alt !== undefined) properties.alt = node.alt;
  return { type: "element", tagName: "img", properties, children: [] };
}

const remarkPlugins: MarkdownOptions["remarkPlugins"] = [remarkGfm];
// Footnote ids get their single "user-content-" prefix from the sanitiser, like every
// other id that comes from the note's text.
const remarkRehypeOptions = {
  clobberPrefix: "",
  handlers: { image: imageAsWritten },
} as MarkdownOptions["remarkRehypeOptions"];

function hasRaw(node: Nodes): boolean {
  if (node.type === "raw") return true;
  return "children" in node && node.children.some((child) => hasRaw(child));
}

// Re-parsing the tree for raw HTML is the dearest step after Markdown parsing itself;
// a body without any HTML skips it and renders the same.
function rehypeRawWhenPresent() {
  const parseRaw = rehypeRaw();
  return (tree: Root, file: Parameters<typeof parseRaw>[1]) => (hasRaw(tree) ? parseRaw(tree, file) : tree);
}

// The renderer sets its plugins up again on every render; the highlighter's setup builds
// all its language grammars, so one highlighting step is made once and shared. Only
// fenced blocks that name a language are highlighted (no guessing).
const highlightCode = rehypeHighlight({ detect: false });
function rehypeHighlightShared() {
  return highlightCode;
}

// Order matters: sanitising runs on the parsed raw HTML before slugs and highlighting
// add their ids and `hljs` classes, so the program's own output is never stripped.
const rehypePlugins: MarkdownOptions["rehypePlugins"] = [
  rehypeRawWhenPresent,
  [rehypeSanitize, noteSchema],
  rehypeSlug,
  rehypeHighlightShared,
];

function decodeTarget(encoded: string): string {
  try {
    return decodeURIComponent(encoded);
  } catch {
    return encoded;
  }
}

function openOutside(url: string) {
  try {
    Promise.resolve(openExternal(url)).catch(() => {});
  } catch {
    // The opener refused; nothing to show.
  }
}

// What the drawn links and images need; passed by context so that the element
// components stay the same objects and a new link index does not remount images.
interface BodyContext {
  vaultPath: string;
  linkIndex: LinkIndex;
  onOpenNote: (note: VaultNote) => void;
}

const BodyContextValue = createContext<BodyContext>({
  vaultPath: "",
  linkIndex: new Map(),
  onOpenNote: () => {},
});

function BodyLink({ href, children }: { href?: string; children?: ReactNode }) {
  const { linkIndex, onOpenNote } = useContext(BodyContextValue);
  if (href !== undefined && href.startsWith("wiki:")) {
    const target = decodeTarget(href.slice("wiki:".length));
    return (
      <WikiLink target={target} linkIndex={linkIndex} onOpenNote={onOpenNote}>
        {children}
      </WikiLink>
    );
  }
  // Only the destination and the text are carried over; the click never navigates the
  // window and hands the destination to the system's opener instead.
  const follow = (e: MouseEvent) => {
    e.preventDefault();
    if (href) openOutside(href);
  };
  return (
    <a href={href} onClick={follow}>
      {children}
    </a>
  );
}

function BodyImage({ src, alt }: { src?: unknown; alt?: string }) {
  const { vaultPath } = useContext(BodyContextValue);
  return <NoteImage src={typeof src === "string" ? src : undefined} alt={alt} vaultPath={vaultPath} />;
}

const components: Components = {
  a: ({ href, children }) => <BodyLink href={href}>{children}</BodyLink>,
  img: ({ src, alt }) => <BodyImage src={src} alt={alt} />,
  // A table spans the text's full width and scrolls sideways in its own box when wider.
  table: ({ node: _node, ...props }) => (
    <div className="table-scroll">
      <table {...props} />
    </div>
  ),
};

// The Markdown tree depends on the text alone; a new link index or callback only
// re-renders the links through the context.
const MarkdownBody = memo(function MarkdownBody({ markdown }: { markdown: string }) {
  return (
    <Markdown
      remarkPlugins={remarkPlugins}
      remarkRehypeOptions={remarkRehypeOptions}
      rehypePlugins={rehypePlugins}
      urlTransform={noteUrlTransform}
      components={components}
    >
      {markdown}
    </Markdown>
  );
});

// The heading slugs taken after each piece, so that piece i numbers its repeats on from
// where pieces 0..i-1 left off, as one render of the whole text would. A piece drawn again
// starts from the same record and gives the same ids.
interface SlugLedger {
  after: Record<string, number>[];
}

function rehypeSlugAcross(ledger: SlugLedger, index: number) {
  return () => (tree: Root) => {
    const slugs = new GithubSlugger();
    slugs.occurrences = Object.assign(Object.create(null) as Record<string, number>, ledger.after[index - 1]);
    visit(tree, "element", (node: Element) => {
      if (headingRank(node) && !node.properties.id) node.properties.id = slugs.slug(hastText(node));
    });
    ledger.after[index] = slugs.occurrences;
  };
}

const MarkdownPiece = memo(function MarkdownPiece(props: { markdown: string; index: number; ledger: SlugLedger }) {
  const { markdown, index, ledger } = props;
  const plugins = useMemo<MarkdownOptions["rehypePlugins"]>(
    () => [rehypeRawWhenPresent, [rehypeSanitize, noteSchema], rehypeSlugAcross(ledger, index), rehypeHighlightShared],
    [ledger, index],
  );
  return (
    <Markdown
      remarkPlugins={remarkPlugins}
      remarkRehypeOptions={remarkRehypeOptions}
      rehypePlugins={plugins}
      urlTransform={noteUrlTransform}
      components={components}
    >
      {markdown}
    </Markdown>
  );
});

// How many pieces are drawn at once, then after each pause of the event loop.
const FIRST_PIECES = 1;
const PIECES_PER_STEP = 8;

// A long text: the first piece at once, the rest appended a piece per turn of the event
// loop so the window keeps answering. A new text starts over; work left for an older text
// is cancelled and never appends to the new one.
function ProgressiveBody({ pieces }: { pieces: readonly string[] }) {
  const [progress, setProgress] = useState({ pieces, shown: FIRST_PIECES });
  let shown = progress.shown;
  if (progress.pieces !== pieces) {
    shown = FIRST_PIECES;
    setProgress({ pieces, shown });
  }
  const ledger = useMemo<SlugLedger>(() => ({ after: [] }), [pieces]);
  useEffect(() => {
    if (shown >= pieces.length) return;
    const timer = setTimeout(() => {
      setProgress((p) => (p.pieces === pieces ? { pieces, shown: p.shown + PIECES_PER_STEP } : p));
    }, 0);
    return () => clearTimeout(timer);
  }, [pieces, shown]);
  return pieces
    .slice(0, shown)
    .map((markdown, i) => <MarkdownPiece key={i} markdown={markdown} index={i} ledger={ledger} />);
}

const DEFAULT_PROGRESSIVE = { above: PROGRESSIVE_ABOVE, chunkSize: CHUNK_SIZE };

function NoteBodyView({ body, vaultPath, linkIndex, onOpenNote, progressive }: NoteBodyProps) {
  const { above, chunkSize } = progressive ?? DEFAULT_PROGRESSIVE;
  const markdown = useMemo(() => rewriteWikiLinks(body), [body]);
  const pieces = useMemo(() => {
    if (body.length <= above || needsWholeText(markdown)) return null;
    const cut = splitBlocks(markdown, chunkSize);
    return cut.length > 1 ? cut : null;
  }, [body, markdown, above, chunkSize]);
  const context = useMemo(() => ({ vaultPath, linkIndex, onOpenNote }), [vaultPath, linkIndex, onOpenNote]);
  return (
    <div className="prose-orvo">
      <BodyContextValue.Provider value={context}>
        {pieces ? <ProgressiveBody pieces={pieces} /> : <MarkdownBody markdown={markdown} />}
      </BodyContextValue.Provider>
    </div>
  );
}

export const NoteBody = memo(NoteBodyView);
