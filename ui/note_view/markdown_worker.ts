// The worker that parses long note bodies away from the window's thread: a body in, its
// tree (or the reason it cannot be drawn) out. See markdown_worker_client.ts.
// The worker parses only long bodies, and is itself loaded only for them, so it carries
// the raw-HTML parser and the highlighter with it.
import { noteBodyTree, withoutPositions } from "./markdown_pipeline";
import { installMarkdownExtras } from "./markdown_extras";
import { parseRaw } from "./markdown_raw";
import { highlight } from "./markdown_highlight";

installMarkdownExtras({ parseRaw, highlight });

export interface WorkerRequest {
  id: number;
  body: string;
}

export type WorkerReply = { id: number; tree: unknown } | { id: number; error: string };

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const { id, body } = event.data;
  let reply: WorkerReply;
  try {
    reply = { id, tree: withoutPositions(noteBodyTree(body)) };
  } catch (e) {
    reply = { id, error: e instanceof Error ? e.message : String(e) };
  }
  (self as unknown as Worker).postMessage(reply);
};
