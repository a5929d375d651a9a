// The worker that loads and indexes the whole note list away from the window's thread:
// it fetches the streamed list itself, indexes each note as its line arrives (front
// matter, body, search text), and hands the indexed list back in one message. The raw
// bytes never reach the window; the indexed notes cross once. See index_worker_client.ts.
import { fetchNoteLines, type NoteListRequest } from "../bridge/note_lines";
import { indexNotes } from "./note_index";
import type { VaultNote } from "./types";

export interface IndexRequest {
  id: number;
  request: NoteListRequest;
  vaultPath: string;
}

export type IndexReply = { id: number; notes: VaultNote[] } | { id: number; error: string };

self.onmessage = async (event: MessageEvent<IndexRequest>) => {
  const { id, request, vaultPath } = event.data;
  let reply: IndexReply;
  try {
    const notes: VaultNote[] = [];
    await fetchNoteLines(request, vaultPath, (note) => notes.push(indexNotes([note])[0]));
    reply = { id, notes };
  } catch (e) {
    reply = { id, error: e instanceof Error ? e.message : String(e) };
  }
  (self as unknown as Worker).postMessage(reply);
};
