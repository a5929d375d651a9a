import { describe, expect, it } from "vitest";
import { giveBack, TEXT_BUFFER_BYTES, TextPacker, unpackText, type TextPlace } from "./batch_texts";

const enc = new TextEncoder();

/** Packs `texts` as the worker does, sending a batch whenever the next text does not fit. */
function pack(texts: Uint8Array[], spare: ArrayBuffer[] = []) {
  const packer = new TextPacker(spare);
  const batches: { buffer: ArrayBuffer; places: TextPlace[] }[] = [];
  let places: TextPlace[] = [];
  const send = () => {
    const buffer = packer.take();
    if (buffer !== null) batches.push({ buffer, places });
    places = [];
  };
  for (const bytes of texts) {
    expect(TextPacker.packable(bytes)).toBe(true);
    if (!packer.fits(bytes)) send();
    places.push(packer.add(bytes));
  }
  send();
  return batches;
}

describe("batch texts", () => {
  it("gives each text back as the stream's reader decodes it, across buffers", () => {
    const texts = [
      enc.encode("plain"),
      new Uint8Array(0),
      enc.encode("\uFEFFwith a byte-order mark"),
      Uint8Array.of(0x61, 0xff, 0xc3), // a bad byte and a character cut short
      enc.encode("Ärger — ✓ 😀\r\n".repeat(3000)),
      new Uint8Array(TEXT_BUFFER_BYTES).fill(0x78),
      enc.encode("after a full buffer"),
    ];
    const batches = pack(texts);
    expect(batches.length).toBeGreaterThan(1);
    const reader = new TextDecoder();
    const out = batches.flatMap(({ buffer, places }) => places.map((p) => unpackText(new Uint8Array(buffer), p)));
    expect(out).toEqual(texts.map((t) => reader.decode(t)));
    for (const { buffer, places } of batches) expect(places.at(-1)!.textEnd).toBeLessThanOrEqual(buffer.byteLength);
  });

  it("fills the buffers the window gave back, not new ones", () => {
    const spare: ArrayBuffer[] = [];
    const [first] = pack([enc.encode("one")], spare);
    giveBack(spare, first.buffer);
    giveBack(spare, new ArrayBuffer(16)); // not one of ours
    const [second] = pack([enc.encode("two")], spare);
    expect(second.buffer).toBe(first.buffer);
    expect(unpackText(new Uint8Array(second.buffer), second.places[0])).toBe("two");
    expect(spare).toEqual([]);
  });
});
