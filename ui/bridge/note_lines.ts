// Reading the backend's streamed lists. The listing (list_notes' entries) is NDJSON:
// one entry per line in load order, then {"end":<count>}; asked where to cut the list
// into parts, it starts with {"bounds":[<path>…]}. The note list gives each note as a
// line of JSON, its record less its text but with the text's length in bytes, then the
// text as it is and a line end, and likewise ends with {"end":<count>}. A failed load
// of either is the one line {"error":"<text>"}. The bytes are read as they arrive, so a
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

/** The longest the listing is read without a pause, in milliseconds. */
const READ_STRETCH_MS = 30;

/**
 * Hands each entry of the streamed listing to `onNote`; resolves with the count, rejects
 * on a failed load or a cut.
 */
export async function readListingLines<T extends { rel_path: string } = NoteEntry>(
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
    let since = performance.now();
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      for (let at = 0; at < value.length; at += DECODE_SLICE)
        take(decoder.decode(value.subarray(at, at + DECODE_SLICE), { stream: true }));
      // A stream already in hands its pieces over without a pause: the window takes its
      // other work between stretches of reading, not after 50,000 entries.
      if (performance.now() - since > READ_STRETCH_MS) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        since = performance.now();
      }
    }
    take(decoder.decode());
    line(open.join(""));
  } finally {
    reader.releaseLock();
  }
  if (ended !== count) throw new NoteListError(CUT_OFF);
  return count;
}

/**
 * Told of a note of the note list; `bytes` are its text's UTF-8 bytes as they came, good
 * only until the call returns.
 */
export type OnNoteRecord = (note: Note, bytes: Uint8Array) => void;

/**
 * Hands each note of the streamed note list to `onNote`: a line of JSON, the note's
 * record less its text with the text's length in bytes (`content_bytes`), then the text
 * as it is and a line end; resolves with the count, rejects on a failed load or a cut.
 * A text is decoded straight from the bytes it came in, once, and never split into
 * lines or unescaped.
 */
export async function readNoteRecords(body: ReadableStream<Uint8Array>, onNote: OnNoteRecord): Promise<number> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let count = 0;
  let ended: number | null = null;
  // A header line not yet ended, in the pieces it came in.
  let head: Uint8Array[] = [];
  // The note whose text is being gathered, the text's bytes and its line end, and how
  // many of them are in.
  let note: Note | null = null;
  let text: Uint8Array | null = null;
  let filled = 0;
  const cut = () => new NoteListError(CUT_OFF);
  // The header line; for a note, the bytes its text takes, its line end included.
  const header = (bytes: Uint8Array): number => {
    if (ended !== null) throw cut();
    let record: unknown;
    try {
      record = JSON.parse(decoder.decode(bytes));
    } catch {
      throw cut();
    }
    if (record && typeof record === "object") {
      if ("rel_path" in record && "content_bytes" in record) {
        const size = record.content_bytes;
        if (typeof size !== "number" || !Number.isSafeInteger(size) || size < 0) throw cut();
        const { content_bytes: _, ...rest } = record as Omit<Note, "content"> & { content_bytes: number };
        note = { ...rest, content: "" };
        return size + 1;
      }
      if ("end" in record && typeof record.end === "number") {
        ended = record.end;
        return 0;
      }
      if ("error" in record && typeof record.error === "string") throw new NoteListError(record.error);
    }
    throw cut();
  };
  // The note's text and line end, all in: the note is whole.
  const whole = (bytes: Uint8Array) => {
    if (bytes[bytes.length - 1] !== 10) throw cut();
    const raw = bytes.subarray(0, bytes.length - 1);
    note!.content = decoder.decode(raw);
    onNote(note!, raw);
    note = null;
    count += 1;
  };
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      let at = 0;
      while (at < value.length) {
        if (text !== null) {
          const n = Math.min(text.length - filled, value.length - at);
          text.set(value.subarray(at, at + n), filled);
          filled += n;
          at += n;
          if (filled === text.length) {
            whole(text);
            text = null;
          }
          continue;
        }
        const nl = value.indexOf(10, at);
        if (nl < 0) {
          head.push(value.slice(at));
          break;
        }
        let line = value.subarray(at, nl);
        if (head.length > 0) {
          head.push(line);
          line = joined(head);
          head = [];
        }
        at = nl + 1;
        const need = header(line);
        if (need === 0) continue;
        // A text within this piece is read where it lies; one across pieces is gathered.
        if (at + need <= value.length) {
          whole(value.subarray(at, at + need));
          at += need;
        } else {
          try {
            text = new Uint8Array(need);
          } catch {
            throw cut(); // a length no text can have
          }
          filled = 0;
        }
      }
    }
  } finally {
    reader.releaseLock();
  }
  if (text !== null || head.some((h) => h.length > 0) || ended !== count) throw cut();
  return count;
}

function joined(pieces: readonly Uint8Array[]): Uint8Array {
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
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
  onNote: OnNoteRecord,
  fetchFn: typeof fetch = fetch,
  part: NotePart = {},
  packed = false,
): Promise<number> {
  return fetchLines(request.url, request.headers, { vaultPath, ...part }, (b) => readNoteRecords(b, onNote), fetchFn, packed);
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
  return fetchLines(request.listingUrl, request.headers, body, (b) => readListingLines(b, onEntry, split?.onBounds), fetchFn, true);
}

async function fetchLines(
  url: string,
  headers: Record<string, string>,
  body: { vaultPath: string; parts?: number } & NotePart,
  read: (body: ReadableStream<Uint8Array>) => Promise<number>,
  fetchFn: typeof fetch,
  ask: boolean,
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
  return read(unpack ? response.body.pipeThrough(new DecompressionStream(DEFLATE_RAW)) : response.body);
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
