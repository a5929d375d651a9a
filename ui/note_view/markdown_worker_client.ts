// Parsing note bodies in a worker, one at a time, each under a time budget. A body that
// takes longer (pathological Markdown can take seconds) has its worker ended and counts
// as not drawable; the window's thread never waits on it. Where workers cannot start,
// `canParseInWorker` turns false and callers parse on their own thread.
import type { Root } from "hast";
import type { WorkerReply } from "./markdown_worker";

// The budget grows with the text: a long, ordinary note parses well within it.
export function parseBudgetMs(length: number): number {
  return 2000 + Math.round((length / (1024 * 1024)) * 4000);
}

export class NotDrawable extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = "NotDrawable";
  }
}

// The worker itself could not start or died: the caller may parse on its own thread.
export class WorkerUnavailable extends Error {}

interface Job {
  id: number;
  body: string;
  resolve: (tree: Root) => void;
  reject: (e: Error) => void;
  timer?: ReturnType<typeof setTimeout>;
}

let worker: Worker | null = null;
let broken = typeof Worker === "undefined";
let running: Job | null = null;
const queue: Job[] = [];
let nextId = 1;

export function canParseInWorker(): boolean {
  return !broken;
}

function startWorker(): Worker | null {
  if (broken) return null;
  try {
    const w = new Worker(new URL("./markdown_worker.ts", import.meta.url), { type: "module" });
    w.onmessage = (event: MessageEvent<WorkerReply>) => finish(event.data);
    w.onerror = (event) => {
      event.preventDefault();
      fail(new WorkerUnavailable("the Markdown worker stopped"));
    };
    return w;
  } catch {
    broken = true;
    return null;
  }
}

function stopWorker() {
  worker?.terminate();
  worker = null;
}

function finish(reply: WorkerReply) {
  const job = running;
  if (!job || job.id !== reply.id) return;
  clearTimeout(job.timer);
  running = null;
  if ("tree" in reply) job.resolve(reply.tree as Root);
  else job.reject(new NotDrawable(reply.error));
  runNext();
}

// The worker failed as a whole (it could not load, for instance): no more workers.
function fail(e: Error) {
  broken = true;
  stopWorker();
  const jobs = running ? [running, ...queue] : [...queue];
  running = null;
  queue.length = 0;
  for (const job of jobs) {
    clearTimeout(job.timer);
    job.reject(e);
  }
}

function runNext() {
  if (running || queue.length === 0) return;
  if (!worker) worker = startWorker();
  if (!worker) return fail(new WorkerUnavailable("workers are not available"));
  const job = queue.shift()!;
  running = job;
  job.timer = setTimeout(() => {
    if (running !== job) return;
    // Past the budget: the worker is ended mid-parse and a fresh one takes the next body.
    stopWorker();
    running = null;
    job.reject(new NotDrawable("took too long"));
    runNext();
  }, parseBudgetMs(job.body.length));
  worker.postMessage({ id: job.id, body: job.body });
}

/**
 * The tree of a note body, parsed in the worker. Rejects with NotDrawable when the body
 * cannot be drawn (too deep, too large, over its budget), with WorkerUnavailable when no
 * worker can run. `cancel` drops a job that is no longer wanted (ending the worker if it
 * is busy with it).
 */
export function parseInWorker(body: string): { tree: Promise<Root>; cancel: () => void } {
  let job!: Job;
  const tree = new Promise<Root>((resolve, reject) => {
    job = { id: nextId++, body, resolve, reject };
  });
  queue.push(job);
  runNext();
  const cancel = () => {
    const at = queue.indexOf(job);
    if (at >= 0) queue.splice(at, 1);
    else if (running === job) {
      clearTimeout(job.timer);
      stopWorker();
      running = null;
      runNext();
    }
  };
  return { tree, cancel };
}
