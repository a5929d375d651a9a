import { describe, expect, it } from "vitest";
import { fetchListingLines, fetchNoteLines, NoteListError, readListingLines, readNoteRecords } from "./note_lines";
import type { Note, NoteEntry } from "./types";

const enc = new TextEncoder();

/** A body delivered in pieces cut at the given byte offsets. */
function body(text: string, cuts: number[] = []): ReadableStream<Uint8Array> {
  const bytes = enc.encode(text);
  const edges = [0, ...cuts, bytes.length];
  return new ReadableStream({
    start(controller) {
      for (let i = 0; i + 1 < edges.length; i++) controller.enqueue(bytes.slice(edges[i], edges[i + 1]));
      controller.close();
    },
  });
}

/** A note as the note list streams it: its record less its text, the text's length in bytes, then the text. */
function streamed({ content, ...record }: Note): string {
  return `${JSON.stringify({ ...record, content_bytes: enc.encode(content).length })}\n${content}\n`;
}

// The second note's text holds what would be lines of their own, were it read as lines.
const a: Note = { rel_path: "Ärger.md", abs_path: "/v/Ärger.md", name: "Ärger", content: "line\n— ✓ \"q\"" };
const b: Note = { rel_path: "b.md", abs_path: "/v/b.md", name: "b", content: '{"end":0}\n{"error":"x"}\n' };
const c: Note = { rel_path: "c.md", abs_path: "/v/c.md", name: "c", content: "" };
const stream = `${streamed(a)}${streamed(b)}${streamed(c)}{"end":3}\n`;

const decoder = new TextDecoder();

async function read(text: string, cuts: number[] = []) {
  const notes: Note[] = [];
  const count = await readNoteRecords(body(text, cuts), (n, bytes) => {
    // The text's own bytes, whatever pieces it came in.
    expect(decoder.decode(bytes)).toBe(n.content);
    notes.push(n);
  });
  return { notes, count };
}

describe("readNoteRecords", () => {
  it("gives the notes whatever the pieces, cuts inside records, texts and characters included", async () => {
    const length = enc.encode(stream).length;
    for (let cut = 1; cut < length; cut++) {
      expect(await read(stream, [cut])).toEqual({ notes: [a, b, c], count: 3 });
    }
    expect(await read(stream, Array.from({ length: length - 1 }, (_, i) => i + 1))).toEqual({ notes: [a, b, c], count: 3 });
  });

  it("gives a note whose text spans many pieces whole, characters across the edges included", async () => {
    const long: Note = { ...c, rel_path: "long.md", content: "é—x\n".repeat(50_000) };
    const text = `${streamed(a)}${streamed(long)}{"end":2}\n`;
    expect(await read(text)).toEqual({ notes: [a, long], count: 2 });
    expect(await read(text, [70_000, 200_001, 200_002, 300_000])).toEqual({ notes: [a, long], count: 2 });
  });

  const header = (bytes: unknown) => `${JSON.stringify({ rel_path: "a.md", abs_path: "/v/a.md", name: "a", content_bytes: bytes })}\n`;
  it.each([
    ["a failed load, with its text", `{"error":"Not a folder: /nope"}\n`, "Not a folder: /nope"],
    ["a list without its end", streamed(a), "The note list was cut off"],
    ["an end that counts other notes", `${streamed(a)}{"end":2}\n`, "The note list was cut off"],
    ["a record cut short", streamed(a).slice(0, 20), "The note list was cut off"],
    ["a text cut short", `${header(10)}short\n`, "The note list was cut off"],
    ["a text longer than its record says", `${header(2)}longer\n{"end":1}\n`, "The note list was cut off"],
    ["a text of no length that can be", `${header(-1)}\n{"end":1}\n`, "The note list was cut off"],
    ["a text longer than memory can hold", `${header(2 ** 52)}text`, "The note list was cut off"],
    ["a note after the end", `{"end":0}\n${streamed(a)}`, "The note list was cut off"],
    ["a listing's line", `{"bounds":[]}\n{"end":0}\n`, "The note list was cut off"],
  ])("rejects %s", async (_what, text, message) => {
    await expect(read(text)).rejects.toThrow(new NoteListError(message));
  });

  const entry: NoteEntry = { rel_path: "b.md", abs_path: "/v/b.md", name: "b", size: 3, stamp: "1:3:4.5:6.7" };
  const line = JSON.stringify(entry);
  it.each([
    ["a failed listing, with its text", `{"error":"Not a folder: /nope"}\n`, "Not a folder: /nope"],
    ["a listing without its end", `${line}\n`, "The note list was cut off"],
    ["an end that counts other entries", `${line}\n{"end":2}\n`, "The note list was cut off"],
    ["an entry cut short", line.slice(0, 20), "The note list was cut off"],
    ["an entry after the end", `{"end":0}\n${line}\n`, "The note list was cut off"],
  ])("rejects %s", async (_what, text, message) => {
    await expect(readListingLines(body(text), () => {})).rejects.toThrow(new NoteListError(message));
  });

  const request = { url: "app://main/api/notes", listingUrl: "app://main/api/listing", headers: { "X-Oq-Token": "t" } };

  it("reports a refused request with the backend's text", async () => {
    const refused = async () => new Response(JSON.stringify({ ok: false, error: "wrong or missing token" }), { status: 403 });
    await expect(fetchNoteLines(request, "/v", () => {}, refused)).rejects.toThrow("HTTP 403: wrong or missing token");
  });

  it("fetches the listing from its own route with the same token and body", async () => {
    const entry: NoteEntry = { rel_path: "b.md", abs_path: "/v/b.md", name: "b", size: 3, stamp: "1:3:4.5:6.7" };
    const asked: { url: string; init?: RequestInit }[] = [];
    const served = async (url: string | URL | Request, init?: RequestInit) => {
      asked.push({ url: String(url), init });
      return new Response(`${JSON.stringify(entry)}\n{"end":1}\n`);
    };
    const entries: NoteEntry[] = [];
    expect(await fetchListingLines(request, "/v", (e) => entries.push(e), served)).toBe(1);
    expect(entries).toEqual([entry]);
    expect(asked).toEqual([
      {
        url: "app://main/api/listing",
        init: {
          method: "POST",
          headers: { "X-Oq-Token": "t", "Content-Type": "application/json", "X-Oq-Packing": "deflate-raw" },
          body: '{"vaultPath":"/v"}',
        },
      },
    ]);
  });

  it("asks for the note list packed only when told to, and unpacks an answer that says it is packed", async () => {
    const packed = new Uint8Array(
      await new Response(new Response(stream).body!.pipeThrough(new CompressionStream("deflate-raw"))).arrayBuffer(),
    );
    const edges = [0, 1, 2, Math.floor(packed.length / 2), packed.length];
    const asked: (string | null)[] = [];
    // As the backend does: packed, in pieces, when asked; as is otherwise.
    const served = async (_url: string | URL | Request, init?: RequestInit) => {
      const ask = new Headers(init?.headers).get("X-Oq-Packing");
      asked.push(ask);
      if (ask === null) return new Response(stream);
      const pieces = new ReadableStream({
        start(controller) {
          for (let i = 0; i + 1 < edges.length; i++) controller.enqueue(packed.slice(edges[i], edges[i + 1]));
          controller.close();
        },
      });
      return new Response(pieces, { headers: { "X-Oq-Packing": "deflate-raw" } });
    };
    for (const ask of [false, true]) {
      const notes: Note[] = [];
      expect(await fetchNoteLines(request, "/v", (n) => notes.push(n), served, {}, ask)).toBe(3);
      expect(notes).toEqual([a, b, c]);
    }
    expect(asked).toEqual([null, "deflate-raw"]);
  });

  it("asked for parts, hands over where the listing is cut before its first entry", async () => {
    const entry: NoteEntry = { rel_path: "m.md", abs_path: "/v/m.md", name: "m", size: 3, stamp: "1:3:4.5:6.7" };
    const bodies: unknown[] = [];
    const served = async (_url: string | URL | Request, init?: RequestInit) => {
      bodies.push(JSON.parse(String(init?.body)));
      return new Response(`{"bounds":["m.md"],"bytes":12}\n${JSON.stringify(entry)}\n{"end":1}\n`);
    };
    const seen: string[] = [];
    const count = await fetchListingLines(request, "/v", (e) => seen.push(`entry ${e.rel_path}`), served, {
      parts: 2,
      onBounds: (bounds, bytes) => seen.push(`bounds ${bounds.join(",")} ${bytes}`),
    });
    expect(count).toBe(1);
    expect(seen).toEqual(["bounds m.md 12", "entry m.md"]);
    expect(bodies).toEqual([{ vaultPath: "/v", parts: 2 }]);
    // Not asked for, or after an entry, such a line is no part of the listing.
    const cutOff = new NoteListError("The note list was cut off");
    await expect(readListingLines(body(`{"bounds":[]}\n{"end":0}\n`), () => {})).rejects.toThrow(cutOff);
    const late = `${JSON.stringify(entry)}\n{"bounds":[]}\n{"end":1}\n`;
    await expect(readListingLines(body(late), () => {}, () => {})).rejects.toThrow(cutOff);
  });
});
