// The texts of a batch of notes as they cross from an index worker to the window: their
// UTF-8 bytes, as read off the stream, copied end to end into a buffer that is
// transferred, not cloned. The window decodes each text from it and sends the buffer
// back for the next batch: a worker makes a new buffer only while the window has not yet
// given one back, however many notes the load holds.
//
// Why not the texts as strings: a message's cloned form lives on with its event until a
// full collection, which after a load can be seconds away. At 50,000 notes those copies
// held about as many bytes as the notes themselves. A transferred buffer's bytes are the
// same memory on both sides, and a buffer sent back is written over.

/** A text's place in its batch's buffer: bytes `[textStart, textEnd)`. */
export interface TextPlace {
  textStart: number;
  textEnd: number;
}

/** Bytes of text per buffer. A text longer than this crosses as a string. */
export const TEXT_BUFFER_BYTES = 128 * 1024;

/**
 * The worker's side: packs one load's texts into buffers, drawing on `spare`, the
 * buffers the window has given back (see `giveBack`), which the worker's loads share.
 */
export class TextPacker {
  constructor(private readonly spare: ArrayBuffer[]) {}

  private view: Uint8Array | null = null;
  private used = 0;

  /** Whether `bytes` fits in the buffer being filled; when not, the batch is to be sent first. */
  fits(bytes: Uint8Array): boolean {
    return this.view === null || this.used + bytes.length <= this.view.length;
  }

  /** Whether a text this long can cross in a buffer at all. */
  static packable(bytes: Uint8Array): boolean {
    return bytes.length <= TEXT_BUFFER_BYTES;
  }

  /** Copies `bytes` in (it must fit; see `fits`): where they lie. */
  add(bytes: Uint8Array): TextPlace {
    if (this.view === null) {
      this.view = new Uint8Array(this.spare.pop() ?? new ArrayBuffer(TEXT_BUFFER_BYTES));
      this.used = 0;
    }
    const textStart = this.used;
    this.view.set(bytes, textStart);
    this.used += bytes.length;
    return { textStart, textEnd: this.used };
  }

  /** The buffer filled so far, to be transferred with its batch; null when no text went in. */
  take(): ArrayBuffer | null {
    if (this.view === null) return null;
    const buffer = this.view.buffer as ArrayBuffer;
    this.view = null;
    this.used = 0;
    return buffer;
  }
}

const decoder = new TextDecoder();

/**
 * The window's side: the text at `place` in `texts`. It decodes as the stream's reader
 * decoded it in the worker (UTF-8, a leading byte-order mark dropped, bad bytes
 * replaced), so offsets worked out there hold for it.
 */
export function unpackText(texts: Uint8Array, place: TextPlace): string {
  return decoder.decode(texts.subarray(place.textStart, place.textEnd));
}

/** Keeps a buffer the window is done with among `spare`, for the worker's next batches. */
export function giveBack(spare: ArrayBuffer[], buffer: ArrayBuffer): void {
  if (buffer.byteLength === TEXT_BUFFER_BYTES) spare.push(buffer);
}
