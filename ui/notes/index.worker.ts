// A worker that loads and indexes the note list away from the window's thread: it
// fetches its part of the streamed list itself (the whole list, or one stretch of the
// load order while other workers take the rest), indexes each note as it arrives
// (front matter, body, wiki links), and hands the notes back in batches while the list
// still streams, so the window takes them in small steps rather than one long one.
// The texts cross as their bytes in a transferred buffer (see batch_texts.ts); a body is
// the end of its note's text, and crosses as an offset, not as a second copy.
// The search text is never made here: search reads the bodies (see search.ts). In a load
// in parts the worker also, once the listing the load started from has come, resolves
// its notes' links to places in that listing as they arrive, so the window files
// backlinks by number (see link_targets.ts); one more worker sorts that listing by name
// meanwhile. See index_worker_client.ts.
import { fetchNoteLines, type NoteListRequest, type NotePart } from "../bridge/note_lines";
import type { Note } from "../bridge/types";
import { detached, nameOrder, PartResolver, unpackNames, type LinkingNote, type PackedNames, type PartTargets } from "./link_targets";
import { extractWikiLinks, noteParts } from "./note_index";
import { giveBack, TextPacker, type TextPlace } from "./batch_texts";
import type { VaultNote } from "./types";

export interface IndexRequest {
  id: number;
  request: NoteListRequest;
  vaultPath: string;
  /** The part of the load order this worker takes (the whole list when left open). */
  part: NotePart;
  /**
   * Whether to resolve the part's links (see link_targets.ts): for a load in parts, where
   * the workers run side by side and the window would be the one left working; a lone
   * worker has the longest share already, and leaves it to the window.
   */
  links: boolean;
  /** Whether to ask for the part packed (see note_lines.ts). */
  packed: boolean;
}

/**
 * A VaultNote as it crosses, less its search text: `content` is given, or is the bytes
 * its `TextPlace` names in its batch's buffer; `body` is `content` from `bodyStart` on,
 * unless given.
 */
export interface WireNote extends Omit<VaultNote, "body" | "plain" | "content">, Partial<TextPlace> {
  content?: string;
  bodyStart: number;
  body?: string;
  links: string[];
}

/** A buffer of texts the window is done with, for the worker's next batches. */
export interface SpareMessage {
  spare: ArrayBuffer;
}

/** The listing a load started from, for the worker to resolve links against; null: none to be had. */
export interface ListingMessage {
  id: number;
  listing: PackedNames | null;
}

/** A listing to sort by name. */
export interface SortRequest {
  id: number;
  sort: PackedNames;
}

export type IndexReply =
  /** Notes, and the buffer their texts are in (none when they all came as strings). */
  | { id: number; batch: WireNote[]; texts?: ArrayBuffer }
  /** The part is in: `count` notes. */
  | { id: number; done: number }
  /** A sorted listing: its places in name order (null: it did not unpack). */
  | { id: number; order: Int32Array | null }
  /** The part's links as listing places; null when the listing did not come or does not match. */
  | { id: number; targets: PartTargets | null }
  | { id: number; error: string };

/**
 * Notes per message: small enough that taking one in never holds the window up. The
 * text per message is one buffer's worth at most (give or take a note), which also keeps
 * a batch's strings in the worker's young generation until it is posted.
 */
export const BATCH_SIZE = 200;

/** Text buffers the window has given back, for the next batches of any load. */
const spare: ArrayBuffer[] = [];

/** The note as it crosses, its text left out (it goes in the batch's buffer). */
function wire(note: Note): WireNote {
  const { frontmatter, body, key } = noteParts(note);
  const bodyStart = note.content.length - body.length;
  const suffix = bodyStart >= 0 && note.content.endsWith(body);
  return {
    rel_path: note.rel_path,
    abs_path: note.abs_path,
    name: note.name,
    frontmatter,
    key,
    bodyStart: suffix ? bodyStart : -1,
    ...(suffix ? {} : { body }),
    links: extractWikiLinks(body),
  };
}

function post(reply: IndexReply, transfer: Transferable[] = []) {
  (self as unknown as Worker).postMessage(reply, transfer);
}

/**
 * A load of this worker. Its notes' links are resolved as the notes arrive once the
 * listing is in; the notes that came before it wait in `held`. A part that is all in
 * before the listing leaves its links to the window rather than wait for it.
 */
interface Load {
  held: LinkingNote[];
  resolver: PartResolver | null;
  /** No listing to be had: the links stay unresolved. */
  unlisted: boolean;
  done: boolean;
}
const loads = new Map<number, Load>();

function take(load: Load, note: LinkingNote) {
  if (load.resolver !== null) load.resolver.add(note);
  else if (!load.unlisted) load.held.push({ ...note, links: note.links.map(detached) });
}

// Hands a load's link places over once its notes are all in and resolved.
function settle(id: number, load: Load) {
  if (!load.done || (load.resolver === null && !load.unlisted)) return;
  loads.delete(id);
  const targets = load.resolver?.result() ?? null;
  post({ id, targets }, targets === null ? [] : [targets.from.buffer, targets.to.buffer]);
}

async function load({ id, request, vaultPath, part, links, packed }: IndexRequest) {
  const mine: Load = { held: [], resolver: null, unlisted: !links, done: false };
  loads.set(id, mine);
  let batch: WireNote[] = [];
  const packer = new TextPacker(spare);
  const send = () => {
    const texts = packer.take();
    if (texts === null) post({ id, batch });
    else post({ id, batch, texts }, [texts]);
    batch = [];
  };
  try {
    const count = await fetchNoteLines(
      request,
      vaultPath,
      (note, bytes) => {
        const w = wire(note);
        take(mine, { rel_path: w.rel_path, name: w.name, links: w.links });
        if (!TextPacker.packable(bytes)) w.content = note.content;
        else {
          if (!packer.fits(bytes)) send();
          Object.assign(w, packer.add(bytes));
        }
        batch.push(w);
        if (batch.length >= BATCH_SIZE) send();
      },
      fetch,
      part,
      packed,
    );
    if (batch.length > 0) send();
    post({ id, done: count });
    mine.done = true;
    if (mine.resolver === null) mine.unlisted = true;
    settle(id, mine);
  } catch (e) {
    loads.delete(id);
    post({ id, error: e instanceof Error ? e.message : String(e) });
  }
}

function listed({ id, listing: packed }: ListingMessage) {
  const mine = loads.get(id);
  if (mine === undefined) return; // the load has failed
  const listing = packed === null ? null : unpackNames(packed);
  if (listing === null) mine.unlisted = true;
  else if (!mine.unlisted) {
    mine.resolver = new PartResolver(listing);
    for (const note of mine.held) mine.resolver.add(note);
  }
  mine.held = [];
  settle(id, mine);
}

// Places into the listing in locale order of its names, equal names in listing order.
function sort({ id, sort: packed }: SortRequest) {
  const listing = unpackNames(packed);
  const order = listing === null ? null : nameOrder(listing.map((e) => e.name));
  post({ id, order }, order === null ? [] : [order.buffer]);
}

self.onmessage = (event: MessageEvent<IndexRequest | ListingMessage | SortRequest | SpareMessage>) => {
  const message = event.data;
  if ("spare" in message) giveBack(spare, message.spare);
  else if ("listing" in message) listed(message);
  else if ("sort" in message) sort(message);
  else void load(message);
};
