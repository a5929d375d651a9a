// A worker that loads and indexes the note list away from the window's thread: it
// fetches its part of the streamed list itself (the whole list, or one stretch of the
// load order while other workers take the rest), indexes each note as its line arrives
// (front matter, body, wiki links), and hands the notes back in batches while the list
// still streams, so the window takes them in small steps rather than one long one.
// A body is the end of its note's text: it crosses as an offset, not as a second copy.
// The search text is never made here: search reads the bodies (see search.ts). See
// index_worker_client.ts.
import { fetchNoteLines, type NoteListRequest, type NotePart } from "../bridge/note_lines";
import type { Note } from "../bridge/types";
import { extractWikiLinks, noteParts } from "./note_index";
import type { VaultNote } from "./types";

export interface IndexRequest {
  id: number;
  request: NoteListRequest;
  vaultPath: string;
  /** The part of the load order this worker takes (the whole list when left open). */
  part: NotePart;
}

/** A VaultNote as it crosses, less its search text: `body` is `content` from `bodyStart` on, unless given. */
export interface WireNote extends Omit<VaultNote, "body" | "plain"> {
  bodyStart: number;
  body?: string;
  links: string[];
}

export type IndexReply =
  | { id: number; batch: WireNote[] }
  | { id: number; done: number }
  | { id: number; error: string };

/** Notes per message: small enough that taking one in never holds the window up. */
export const BATCH_SIZE = 200;

function wire(note: Note): WireNote {
  const { frontmatter, body, key } = noteParts(note);
  const bodyStart = note.content.length - body.length;
  const suffix = bodyStart >= 0 && note.content.endsWith(body);
  return {
    rel_path: note.rel_path,
    abs_path: note.abs_path,
    name: note.name,
    content: note.content,
    frontmatter,
    key,
    bodyStart: suffix ? bodyStart : -1,
    ...(suffix ? {} : { body }),
    links: extractWikiLinks(body),
  };
}

self.onmessage = async (event: MessageEvent<IndexRequest>) => {
  const { id, request, vaultPath, part } = event.data;
  const post = (reply: IndexReply) => (self as unknown as Worker).postMessage(reply);
  let batch: WireNote[] = [];
  try {
    const count = await fetchNoteLines(
      request,
      vaultPath,
      (note) => {
        batch.push(wire(note));
        if (batch.length >= BATCH_SIZE) {
          post({ id, batch });
          batch = [];
        }
      },
      fetch,
      part,
    );
    if (batch.length > 0) post({ id, batch });
    post({ id, done: count });
  } catch (e) {
    post({ id, error: e instanceof Error ? e.message : String(e) });
  }
};
