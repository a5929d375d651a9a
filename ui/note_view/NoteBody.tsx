// Renders one note body: wiki links and embeds rewritten into the program's link schemes,
// GitHub-flavoured Markdown with raw HTML made inert, heading slugs and highlighted code,
// every link and image drawn by the program in the "prose-orvo" typography.
import { createContext, memo, Suspense, useContext, useEffect, useMemo, useState } from "react";
import type { MouseEvent, ReactNode } from "react";
import type { Root } from "hast";
import type { LinkIndex, VaultNote } from "../notes/types";
import { openExternal } from "../bridge/invoke";
import { rewriteWikiLinks } from "./rewrite";
import { markdownToTree } from "./markdown_pipeline";
import type { SlugRecord } from "./markdown_pipeline";
import { TreeView } from "./MarkdownView";
import type { Components } from "./MarkdownView";
import { DrawGuard, PlainNote } from "./DrawGuard";
import { useMarkdownExtras } from "./markdown_extras_load";
import { canParseInWorker, parseInWorker, WorkerUnavailable } from "./markdown_worker_client";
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

// Bodies at least this long are parsed in a worker (where one can run), so that no note,
// however long or pathological, holds up the window.
export const WORKER_ABOVE = 4 * 1024;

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

const components: Partial<Components> = {
  a: ({ href, children }) => <BodyLink href={href}>{children}</BodyLink>,
  img: ({ src, alt }) => <BodyImage src={src} alt={alt} />,
  // A table spans the text's full width and scrolls sideways in its own box when wider.
  table: ({ node: _node, ...props }: { node?: unknown } & Record<string, unknown>) => (
    <div className="table-scroll">
      <table {...props} />
    </div>
  ),
};

// The tree depends on the text alone; a new link index or callback only re-renders the
// links through the context.
const MarkdownBody = memo(function MarkdownBody({ markdown }: { markdown: string }) {
  useMarkdownExtras(markdown);
  const tree = useMemo(() => markdownToTree(markdown), [markdown]);
  return <TreeView tree={tree} components={components} />;
});

// The heading slugs taken after each piece, so that piece i numbers its repeats on from
// where pieces 0..i-1 left off, as one render of the whole text would. A piece drawn again
// starts from the same record and gives the same ids.
interface SlugLedger {
  after: Record<string, number>[];
}

const MarkdownPiece = memo(function MarkdownPiece(props: { markdown: string; index: number; ledger: SlugLedger }) {
  const { markdown, index, ledger } = props;
  useMarkdownExtras(markdown);
  const tree = useMemo(() => {
    const slugs: SlugRecord = { counts: { ...ledger.after[index - 1] } };
    const t = markdownToTree(markdown, { slugs });
    ledger.after[index] = slugs.counts;
    return t;
  }, [markdown, index, ledger]);
  return <TreeView tree={tree} components={components} />;
});

// How many pieces are drawn at once, then after each pause of the event loop.
const FIRST_PIECES = 1;
const PIECES_PER_STEP = 8;

// A long text: the first pieces at once, the rest appended a few per turn of the event
// loop so the window keeps answering. A new text starts over; work left for an older text
// is cancelled and never appends to the new one.
function useProgress(pieces: readonly unknown[], perStep: number): number {
  const [progress, setProgress] = useState({ pieces, shown: FIRST_PIECES });
  let shown = progress.shown;
  if (progress.pieces !== pieces) {
    shown = FIRST_PIECES;
    setProgress({ pieces, shown });
  }
  useEffect(() => {
    if (shown >= pieces.length) return;
    const timer = setTimeout(() => {
      setProgress((p) => (p.pieces === pieces ? { pieces, shown: p.shown + perStep } : p));
    }, 0);
    return () => clearTimeout(timer);
  }, [pieces, shown, perStep]);
  return shown;
}

function ProgressiveBody({ pieces }: { pieces: readonly string[] }) {
  const shown = useProgress(pieces, PIECES_PER_STEP);
  const ledger = useMemo<SlugLedger>(() => ({ after: [] }), [pieces]);
  return pieces
    .slice(0, shown)
    .map((markdown, i) => <MarkdownPiece key={i} markdown={markdown} index={i} ledger={ledger} />);
}

// About how many nodes of a parsed tree are drawn per turn of the event loop.
const NODES_PER_SLICE = 2500;

function countNodes(root: { children?: unknown[] }): number {
  let n = 0;
  const stack: { children?: unknown[] }[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    n += 1;
    if (node.children) for (const child of node.children) stack.push(child as { children?: unknown[] });
  }
  return n;
}

// A tree's top-level blocks in groups of about NODES_PER_SLICE nodes.
function sliceTree(tree: Root): Root[] {
  const slices: Root[] = [];
  let current: Root["children"] = [];
  let size = 0;
  for (const child of tree.children) {
    current.push(child);
    size += countNodes(child as { children?: unknown[] });
    if (size >= NODES_PER_SLICE) {
      slices.push({ type: "root", children: current });
      current = [];
      size = 0;
    }
  }
  if (current.length > 0 || slices.length === 0) slices.push({ type: "root", children: current });
  return slices;
}

// A tree parsed elsewhere, drawn a slice per turn of the event loop.
function SlicedTree({ tree }: { tree: Root }) {
  const slices = useMemo(() => sliceTree(tree), [tree]);
  const shown = useProgress(slices, 1);
  return slices.slice(0, shown).map((slice, i) => <TreeView key={i} tree={slice} components={components} />);
}

const PENDING = <div className="note-pending" aria-busy="true" />;

type Parsed = { body: string; tree: Root } | { body: string; failed: true } | null;

// A long body parsed in the worker. Until its tree arrives the previous body's stays up
// (the live preview does not flicker); a body that cannot be drawn shows as plain text.
function WorkerBody({ body, onUnavailable }: { body: string; onUnavailable: () => void }) {
  const [parsed, setParsed] = useState<Parsed>(null);
  useEffect(() => {
    const job = parseInWorker(body);
    let live = true;
    job.tree.then(
      (tree) => live && setParsed({ body, tree }),
      (e: unknown) => {
        if (!live) return;
        if (e instanceof WorkerUnavailable) onUnavailable();
        else setParsed({ body, failed: true });
      },
    );
    return () => {
      live = false;
      job.cancel();
    };
  }, [body, onUnavailable]);
  if (parsed === null) return PENDING;
  if ("failed" in parsed) return <PlainNote text={parsed.body} />;
  return <SlicedTree tree={parsed.tree} />;
}

const DEFAULT_PROGRESSIVE = { above: PROGRESSIVE_ABOVE, chunkSize: CHUNK_SIZE };

// A body drawn on the window's thread: short ones, or all of them where no worker runs.
function LocalBody({ body, progressive }: { body: string; progressive: NoteBodyProps["progressive"] }) {
  const { above, chunkSize } = progressive ?? DEFAULT_PROGRESSIVE;
  const markdown = useMemo(() => rewriteWikiLinks(body), [body]);
  // Once for the whole text, so that no piece waits on its own and blanks the rest.
  useMarkdownExtras(markdown);
  const pieces = useMemo(() => {
    if (body.length <= above || needsWholeText(markdown)) return null;
    const cut = splitBlocks(markdown, chunkSize);
    return cut.length > 1 ? cut : null;
  }, [body, markdown, above, chunkSize]);
  return pieces ? <ProgressiveBody pieces={pieces} /> : <MarkdownBody markdown={markdown} />;
}

function NoteBodyView({ body, vaultPath, linkIndex, onOpenNote, progressive }: NoteBodyProps) {
  const [workerFailed, setWorkerFailed] = useState(false);
  const onUnavailable = useMemo(() => () => setWorkerFailed(true), []);
  const context = useMemo(() => ({ vaultPath, linkIndex, onOpenNote }), [vaultPath, linkIndex, onOpenNote]);
  const inWorker = !workerFailed && progressive === undefined && body.length >= WORKER_ABOVE && canParseInWorker();
  return (
    <div className="prose-orvo">
      <BodyContextValue.Provider value={context}>
        <DrawGuard text={body}>
          {/* A body that needs the raw-HTML parser or the highlighter waits for them here. */}
          <Suspense fallback={PENDING}>
            {inWorker ? <WorkerBody body={body} onUnavailable={onUnavailable} /> : <LocalBody body={body} progressive={progressive} />}
          </Suspense>
        </DrawGuard>
      </BodyContextValue.Provider>
    </div>
  );
}

export const NoteBody = memo(NoteBodyView);
