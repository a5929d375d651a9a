// Loading and indexing the note list in workers (index.worker.ts), so that a large vault
// never freezes the window while it loads. A large list is cut into parts of the load
// order that several workers take side by side, each fetching its own part; the parts
// are joined in order. A worker ends once it has no part left to load, which gives its
// memory back (a fresh one takes the next load). Where no worker can start (the test
// environment, or a web view that refuses it) `loadIndexedInWorker` rejects with
// `IndexWorkerUnavailable` and the caller indexes on its own thread. A load in parts
// has one more worker sort the listing by name while the parts load, which the list's
// backlinks are filed in.
import type { NoteListRequest, NotePart } from "../bridge/note_lines";
import type { NoteEntry } from "../bridge/types";
import { unpackText } from "./batch_texts";
import type { IndexReply, IndexRequest, ListingMessage, SortRequest, SpareMessage, WireNote } from "./index.worker";
import { rememberLoadLinks } from "./incremental_index";
import { inNameOrder, nameOrder, packNames, type PackedNames, type PartTargets } from "./link_targets";
import { rememberLinks, vaultNote } from "./note_index";
import type { VaultNote } from "./types";

export class IndexWorkerUnavailable extends Error {}

/** How many workers a load may use: one per core, two at least, four at most. */
export const INDEX_WORKERS = Math.min(
  4,
  Math.max(2, (typeof navigator !== "undefined" && navigator.hardwareConcurrency) || 2),
);

const workers: Worker[] = [];
/** The parts each worker is loading. */
const busy = new Map<Worker, number>();
let broken = typeof Worker === "undefined";
let nextId = 1;
/** One part as it came back: its notes, and their links as listing places. */
interface Part {
  notes: VaultNote[];
  targets: PartTargets | null;
}
interface Job {
  worker: Worker;
  notes: VaultNote[];
  /** Set once the part is in. */
  done: boolean;
  resolve: (part: Part) => void;
  reject: (e: Error) => void;
}
const waiting = new Map<number, Job>();
/** The sorts of listings asked for, each answered with its order (null: none to be had). */
const sorts = new Map<number, { worker: Worker; resolve: (order: Int32Array | null) => void }>();

/**
 * A note as it crossed, made whole again: its text read from its batch's `texts`, its
 * body a slice of its text, its links remembered.
 */
function fromWire(w: WireNote, texts: Uint8Array | null): VaultNote {
  const placed = texts !== null && w.textStart !== undefined && w.textEnd !== undefined;
  const content = w.content ?? (placed ? unpackText(texts, { textStart: w.textStart!, textEnd: w.textEnd! }) : "");
  const body = w.body ?? content.slice(w.bodyStart);
  const note = vaultNote({
    rel_path: w.rel_path,
    abs_path: w.abs_path,
    name: w.name,
    content,
    frontmatter: w.frontmatter,
    body,
    key: w.key,
  });
  rememberLinks(note, w.links);
  return note;
}

function failAll(e: Error) {
  broken = true;
  for (const w of workers) w.terminate();
  workers.length = 0;
  busy.clear();
  for (const job of waiting.values()) job.reject(e);
  waiting.clear();
  for (const job of sorts.values()) job.resolve(null);
  sorts.clear();
}

function onReply(event: MessageEvent<IndexReply>) {
  const reply = event.data;
  const sorted = sorts.get(reply.id);
  if (sorted !== undefined) {
    sorts.delete(reply.id);
    release(sorted.worker);
    sorted.resolve("order" in reply ? reply.order : null);
    return;
  }
  const job = waiting.get(reply.id);
  if ("batch" in reply) {
    try {
      if (job) {
        const texts = reply.texts === undefined ? null : new Uint8Array(reply.texts);
        for (const w of reply.batch) job.notes.push(fromWire(w, texts));
      }
    } finally {
      // The worker fills the buffer again with a later batch: it goes back even when
      // its load is gone.
      if (reply.texts !== undefined) {
        const m: SpareMessage = { spare: reply.texts };
        (event.target as Worker).postMessage(m, [reply.texts]);
      }
    }
    return;
  }
  if (!job) return;
  if ("done" in reply) {
    job.done = true;
    return;
  }
  waiting.delete(reply.id);
  release(job.worker);
  if ("targets" in reply && job.done) job.resolve({ notes: job.notes, targets: reply.targets });
  else job.reject(new Error("error" in reply ? reply.error : "the index worker answered out of turn"));
}

// A worker with nothing left to load ends; the heap it built up goes with it.
function release(w: Worker) {
  const left = (busy.get(w) ?? 1) - 1;
  if (left > 0) {
    busy.set(w, left);
    return;
  }
  busy.delete(w);
  w.terminate();
  const at = workers.indexOf(w);
  if (at >= 0) workers.splice(at, 1);
}

/** The first `count` workers, started as needed; empty when workers cannot run here. */
function start(count: number): Worker[] {
  if (broken) return [];
  try {
    while (workers.length < count) {
      const w = new Worker(new URL("./index.worker.ts", import.meta.url), { type: "module" });
      w.onmessage = onReply;
      // The script could not load or a worker died: every load waiting on them goes
      // back to the caller, which indexes on its own thread from then on.
      w.onerror = (event) => {
        event.preventDefault();
        failAll(new IndexWorkerUnavailable("the index worker stopped"));
      };
      workers.push(w);
    }
    return workers.slice(0, count);
  } catch {
    failAll(new IndexWorkerUnavailable("no worker"));
    return [];
  }
}

/**
 * Starts the workers of a load in `count` parts ahead of it, so that their scripts are
 * loaded by then: one per part, and for a load in parts the one that sorts the listing.
 * Only for a load sure to use them all: one left idle stays (a worker ended while its
 * script still loads can leave that request open).
 */
export function startIndexWorkers(count: number): void {
  const parts = Math.min(count, INDEX_WORKERS);
  start(parts > 1 ? parts + 1 : parts);
}

function loadPart(
  w: Worker,
  request: NoteListRequest,
  vaultPath: string,
  part: NotePart,
  listing: Promise<PackedNames | null>,
  links: boolean,
  packed: boolean,
): Promise<Part> {
  const id = nextId++;
  busy.set(w, (busy.get(w) ?? 0) + 1);
  return new Promise<Part>((resolve, reject) => {
    waiting.set(id, { worker: w, notes: [], done: false, resolve, reject });
    const message: IndexRequest = { id, request, vaultPath, part, links, packed };
    w.postMessage(message);
    if (links)
      void listing.then((names) => {
        // Only while the part still loads: a worker that failed may have ended.
        if (!waiting.has(id)) return;
        const m: ListingMessage = { id, listing: names };
        w.postMessage(m);
      });
  });
}

/**
 * The places of a listing in name order, sorted by worker `w` and checked against the
 * window's collation; null when it cannot be had.
 */
function sortedListing(w: Worker, listing: Promise<readonly NoteEntry[]>, names: Promise<PackedNames | null>): Promise<Int32Array | null> {
  const id = nextId++;
  busy.set(w, (busy.get(w) ?? 0) + 1);
  const order = new Promise<Int32Array | null>((resolve) => {
    sorts.set(id, { worker: w, resolve });
    void names.then((packed) => {
      if (!sorts.has(id)) return;
      if (packed !== null) {
        const m: SortRequest = { id, sort: packed };
        w.postMessage(m);
        return;
      }
      sorts.delete(id);
      release(w);
      resolve(null);
    });
  });
  return Promise.all([order, listing]).then(
    ([o, entries]) => (o !== null && inNameOrder(entries, o) ? o : null),
    () => null,
  );
}

/** The names and paths of a listing, all a worker resolves links by. */
function listedNames(listing: Promise<readonly NoteEntry[]> | undefined): Promise<PackedNames | null> {
  if (listing === undefined) return Promise.resolve(null);
  return listing.then(packNames, () => null);
}

/**
 * The whole note list, fetched and indexed in workers: one part per worker, cut at
 * `bounds` (paths in load order; none: one part). Given the listing the load started
 * from, the workers of a load in parts also resolve the notes' links, which the list's
 * backlinks are then built from (see link_targets.ts). `packed`: the parts are asked for
 * packed.
 */
export async function loadIndexedInWorker(
  request: NoteListRequest,
  vaultPath: string,
  bounds: readonly string[] = [],
  listing?: Promise<readonly NoteEntry[]>,
  packed = false,
): Promise<VaultNote[]> {
  const started = start(bounds.length > 0 ? bounds.length + 2 : 1);
  if (started.length === 0) throw new IndexWorkerUnavailable("no worker");
  const pool = started.slice(0, bounds.length + 1);
  const inParts = pool.length > 1;
  const names = listedNames(inParts ? listing : undefined);
  const sorter = started[pool.length];
  const byName = inParts && listing !== undefined && sorter !== undefined ? sortedListing(sorter, listing, names) : Promise.resolve(null);
  const parts = await Promise.all(
    pool.map((w, i) =>
      loadPart(
        w,
        request,
        vaultPath,
        {
          ...(i > 0 ? { from: bounds[i - 1] } : {}),
          ...(i < bounds.length ? { before: bounds[i] } : {}),
        },
        names,
        inParts,
        packed,
      ),
    ),
  );
  const notes = parts.flatMap((p) => p.notes);
  if (inParts && listing !== undefined) rememberParts(notes, parts, await listing.catch(() => null), await byName);
  return notes;
}

// Hands the listing's name order and the parts' link places over to the indexes of
// `notes`, when they hold for the whole list: the notes those of the listing (the same
// names in the same places, so the same name order) and each part the listing's stretch
// right after the part before it. Without the sorted listing the name order is made here.
function rememberParts(
  notes: readonly VaultNote[],
  parts: readonly Part[],
  listing: readonly NoteEntry[] | null,
  sorted: Int32Array | null,
) {
  if (listing === null || !sameNames(notes, listing)) return;
  let at = 0;
  let whole = true;
  for (const p of parts) {
    if (p.targets === null || (p.notes.length > 0 && p.targets.first !== at)) whole = false;
    at += p.notes.length;
  }
  if (!whole) {
    if (sorted !== null) rememberLoadLinks(notes, { byName: sorted, targets: null });
    return;
  }
  const byName = sorted ?? nameOrder(notes.map((n) => n.name));
  const from = new Int32Array(notes.length + 1);
  const to = new Int32Array(parts.reduce((sum, p) => sum + p.targets!.to.length, 0));
  let n = 0;
  let i = 0;
  for (const p of parts) {
    const t = p.targets!;
    for (let k = 0; k < p.notes.length; k++) from[i++] = n + t.from[k];
    to.set(t.to, n);
    n += t.to.length;
  }
  from[notes.length] = n;
  rememberLoadLinks(notes, { byName, targets: { from, to } });
}

function sameNames(notes: readonly VaultNote[], listing: readonly NoteEntry[]): boolean {
  if (notes.length !== listing.length) return false;
  for (let i = 0; i < notes.length; i++) if (notes[i].name !== listing[i].name) return false;
  return true;
}
