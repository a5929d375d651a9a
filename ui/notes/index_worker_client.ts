// Loading and indexing the note list in a worker (index.worker.ts), so that a large vault
// never freezes the window while it loads. Where no worker can start (the test
// environment, or a web view that refuses it) `loadIndexedInWorker` rejects with
// `IndexWorkerUnavailable` and the caller indexes on its own thread.
import type { NoteListRequest } from "../bridge/note_lines";
import type { IndexReply, IndexRequest, WireNote } from "./index.worker";
import { plainText, rememberLinks } from "./note_index";
import type { VaultNote } from "./types";

export class IndexWorkerUnavailable extends Error {}

let worker: Worker | null = null;
let broken = typeof Worker === "undefined";
let nextId = 1;
interface Job {
  notes: VaultNote[];
  resolve: (notes: VaultNote[]) => void;
  reject: (e: Error) => void;
}
const waiting = new Map<number, Job>();

/** A note as it crossed, made whole again: its body a slice of its text, its search text made, its links remembered. */
function fromWire(w: WireNote): VaultNote {
  const body = w.body ?? w.content.slice(w.bodyStart);
  const note: VaultNote = {
    rel_path: w.rel_path,
    abs_path: w.abs_path,
    name: w.name,
    content: w.content,
    frontmatter: w.frontmatter,
    body,
    key: w.key,
    plain: plainText(body),
  };
  rememberLinks(note, w.links);
  return note;
}

function failAll(e: Error) {
  broken = true;
  worker?.terminate();
  worker = null;
  for (const job of waiting.values()) job.reject(e);
  waiting.clear();
}

function start(): Worker | null {
  if (broken) return null;
  if (worker) return worker;
  try {
    const w = new Worker(new URL("./index.worker.ts", import.meta.url), { type: "module" });
    w.onmessage = (event: MessageEvent<IndexReply>) => {
      const reply = event.data;
      const job = waiting.get(reply.id);
      if (!job) return;
      if ("batch" in reply) {
        for (const w of reply.batch) job.notes.push(fromWire(w));
        return;
      }
      waiting.delete(reply.id);
      if ("done" in reply) job.resolve(job.notes);
      else job.reject(new Error(reply.error));
    };
    // The script could not load or the worker died: every load waiting on it goes back
    // to the caller, which indexes on its own thread from then on.
    w.onerror = (event) => {
      event.preventDefault();
      failAll(new IndexWorkerUnavailable("the index worker stopped"));
    };
    worker = w;
    return w;
  } catch {
    broken = true;
    return null;
  }
}

/** Starts the worker ahead of its first load, so that its script is loaded by then. */
export function startIndexWorker(): void {
  start();
}

/** The whole note list, fetched and indexed in the worker. */
export function loadIndexedInWorker(request: NoteListRequest, vaultPath: string): Promise<VaultNote[]> {
  const w = start();
  if (!w) return Promise.reject(new IndexWorkerUnavailable("no worker"));
  const id = nextId++;
  return new Promise<VaultNote[]>((resolve, reject) => {
    waiting.set(id, { notes: [], resolve, reject });
    const message: IndexRequest = { id, request, vaultPath };
    w.postMessage(message);
  });
}
