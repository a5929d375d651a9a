// Reading the streamed note list (the backend's NDJSON answer on its note-list route):
// one note record per line in load order, then {"end":<count>}; a failed load is the
// one line {"error":"<text>"}. A listing asked where to cut the list into parts starts
// with {"bounds":[<path>…]}. The bytes are decoded and parsed as they arrive, so the
// whole list never exists as one string. Used by the transport and by the index worker.
import type { Note, NoteEntry } from "./types";

export class NoteListError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "NoteListError";
  }
}

const CUT_OFF = "The note list was cut off";

/**
 * The most bytes decoded at once. A web view hands a fast stream over in pieces of
 * megabytes, and decoding one into a string that size costs the browser many times what
 * the same bytes cost in small slices.
 */
const DECODE_SLICE = 64 * 1024;

/**
 * Hands each record of the stream (a note, or a listing's entry) to `onNote`; resolves
 * with the count, rejects on a failed load or a cut.
 */
export async function readNoteLines<T extends { rel_path: string } = Note>(
  body: ReadableStream<Uint8Array>,
  onNote: (note: T) => void,
  onBounds?: OnBounds,
): Promise<number> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let count = 0;
  let ended: number | null = null;
  const line = (text: string) => {
    if (text === "") return;
    if (ended !== null) throw new NoteListError(CUT_OFF);
    let record: unknown;
    try {
      record = JSON.parse(text);
    } catch {
      throw new NoteListError(CUT_OFF);
    }
    if (record && typeof record === "object") {
      if ("rel_path" in record) {
        onNote(record as T);
        count += 1;
        return;
      }
      if ("end" in record && typeof record.end === "number") {
        ended = record.end;
        return;
      }
      if ("error" in record && typeof record.error === "string") throw new NoteListError(record.error);
      if (onBounds && count === 0 && "bounds" in record && isTextList(record.bounds)) {
        onBounds(record.bounds, "bytes" in record && typeof record.bytes === "number" ? record.bytes : null);
        return;
      }
    }
    throw new NoteListError(CUT_OFF);
  };
  // The text of a line not yet ended, in the pieces it came in: joined once, when it ends,
  // so that a note of many pieces is not copied again with each one.
  let open: string[] = [];
  const take = (piece: string) => {
    let start = 0;
    for (let nl = piece.indexOf("\n"); nl >= 0; nl = piece.indexOf("\n", start)) {
      const end = piece.slice(start, nl);
      if (open.length > 0) {
        open.push(end);
        line(open.join(""));
        open = [];
      } else line(end);
      start = nl + 1;
    }
    if (start < piece.length) open.push(piece.slice(start));
  };
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      for (let at = 0; at < value.length; at += DECODE_SLICE)
        take(decoder.decode(value.subarray(at, at + DECODE_SLICE), { stream: true }));
    }
    take(decoder.decode());
    line(open.join(""));
  } finally {
    reader.releaseLock();
  }
  if (ended !== count) throw new NoteListError(CUT_OFF);
  return count;
}

function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((v) => typeof v === "string");
}

/** Where and how to fetch the streamed lists: the URLs and the request headers. */
export interface NoteListRequest {
  /** The notes, texts included. */
  url: string;
  /** The listing: paths, names, sizes and stamps. */
  listingUrl: string;
  headers: Record<string, string>;
}

/**
 * A part of the load order: the notes whose lower-cased path sorts at or after `from`'s
 * and before `before`'s; a bound left out leaves that end open.
 */
export interface NotePart {
  from?: string;
  before?: string;
}

/**
 * Fetches the list (or `part` of it) and hands each note to `onNote`; a refusal rejects
 * with its text. `packed`: ask for it packed (see PACKING).
 */
export function fetchNoteLines(
  request: NoteListRequest,
  vaultPath: string,
  onNote: (note: Note) => void,
  fetchFn: typeof fetch = fetch,
  part: NotePart = {},
  packed = false,
): Promise<number> {
  return fetchLines(request.url, request.headers, { vaultPath, ...part }, onNote, fetchFn, packed);
}

/**
 * Told where the list is cut: the paths that start the later parts (none where the list
 * loads whole), and the listed notes' size in bytes (null where the backend does not say).
 */
export type OnBounds = (bounds: string[], bytes: number | null) => void;

/**
 * Asks the listing where to cut the note list into `parts` parts of about equal size
 * (NotePart bounds): `onBounds` is told before the first entry arrives.
 */
export interface ListingSplit {
  parts: number;
  onBounds: OnBounds;
}

/** Fetches the listing (list_notes' entries) and hands each entry to `onEntry`. */
export function fetchListingLines(
  request: NoteListRequest,
  vaultPath: string,
  onEntry: (entry: NoteEntry) => void,
  fetchFn: typeof fetch = fetch,
  split?: ListingSplit,
): Promise<number> {
  const body = split ? { vaultPath, parts: split.parts } : { vaultPath };
  return fetchLines(request.listingUrl, request.headers, body, onEntry, fetchFn, true, split?.onBounds);
}

async function fetchLines<T extends { rel_path: string }>(
  url: string,
  headers: Record<string, string>,
  body: { vaultPath: string; parts?: number } & NotePart,
  onRecord: (record: T) => void,
  fetchFn: typeof fetch,
  ask: boolean,
  onBounds?: OnBounds,
): Promise<number> {
  const response = await fetchFn(url, {
    method: "POST",
    headers: { ...headers, "Content-Type": "application/json", ...(ask && canUnpack() ? { [PACKING]: DEFLATE_RAW } : {}) },
    body: JSON.stringify(body),
  });
  if (response.status !== 200 || !response.body) {
    const text = await response.text().catch(() => "");
    let detail = text.trim() || response.statusText;
    try {
      const parsed: unknown = JSON.parse(text);
      if (parsed && typeof parsed === "object" && "error" in parsed) detail = String(parsed.error);
    } catch {
      // not JSON
    }
    throw new NoteListError(`HTTP ${response.status}: ${detail}`);
  }
  const unpack = response.headers.get(PACKING) === DEFLATE_RAW;
  return readNoteLines(unpack ? response.body.pipeThrough(new DecompressionStream(DEFLATE_RAW)) : response.body, onRecord, onBounds);
}

/**
 * The desktop window's backend packs the list when asked (raw deflate, flushed piece by
 * piece): its web view hands a scheme answer over in small reads, each a message through
 * the window's main thread, so fewer bytes reach the page sooner. Browser mode's server
 * answers unpacked, and says so by leaving the header out. The listing is always asked
 * packed; the note list when the caller says (see PACKED_PART_MAX_BYTES).
 */
const PACKING = "X-Oq-Packing";
const DEFLATE_RAW = "deflate-raw";
let unpacks: boolean | undefined;

function canUnpack(): boolean {
  if (unpacks === undefined) {
    try {
      new DecompressionStream(DEFLATE_RAW);
      unpacks = true;
    } catch {
      unpacks = false;
    }
  }
  return unpacks;
}
