// A stand-in for the local model server, speaking its HTTP protocol on the loopback host:
// GET /api/tags lists the installed models; POST /api/chat streams the reply as one JSON
// object per line, written in separate TCP writes so that lines (and UTF-8 characters)
// arrive split across chunks, with tool calls, and error statuses for unknown models or
// bad bodies. Browser requests are checked against the same Origin rule as the real server
// (loopback and app-scheme origins only; others get 403) and answered with CORS headers.
//
// Port 11434 by default, as the app expects in end-to-end runs; `port: 0` picks a free one.
// What the "model" answers is decided by a responder the test sets (`respond`), and every
// chat request is recorded (`requests`).
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo, Socket } from "node:net";

export const OLLAMA_PORT = 11434;

export interface OllamaToolCall {
  function: { name: string; arguments?: unknown };
}

export interface OllamaMessage {
  role: string;
  content: string;
  tool_calls?: OllamaToolCall[];
}

export interface ChatRequestBody {
  model: string;
  messages: OllamaMessage[];
  stream?: boolean;
  think?: boolean;
  tools?: unknown[];
  [key: string]: unknown;
}

export interface RecordedChat {
  /** The body exactly as received. */
  raw: string;
  body: ChatRequestBody;
  origin: string | undefined;
  contentType: string | undefined;
}

/** What the server does with one chat request. */
export type ChatReply =
  | { kind: "error"; status: number; body: string }
  /** Each chunk is written on its own, `delayMs` apart; `hold` keeps the response open afterwards. */
  | { kind: "stream"; chunks: (string | Buffer)[]; delayMs?: number; hold?: boolean };

export type Responder = (request: ChatRequestBody, index: number) => ChatReply | Promise<ChatReply>;

export interface FakeOllamaOptions {
  port?: number;
  models?: string[];
  respond?: Responder;
  /** Delay before /api/tags answers (a slow server). */
  tagsDelayMs?: number;
}

export interface FakeOllama {
  url: string;
  port: number;
  models: string[];
  respond: Responder;
  tagsDelayMs: number;
  requests: RecordedChat[];
  tagRequests: number;
  /** Chat responses whose client went away before the reply was complete. */
  abandoned: number;
  close(): Promise<void>;
}

// One reply line as the real server writes it.
export function chatLine(message: { content?: string; tool_calls?: OllamaToolCall[] }, done = false, model = "qwen3:8b") {
  const line: Record<string, unknown> = {
    model,
    created_at: new Date(0).toISOString(),
    message: { role: "assistant", content: message.content ?? "", ...(message.tool_calls ? { tool_calls: message.tool_calls } : {}) },
    done,
  };
  if (done) {
    line.done_reason = "stop";
    line.total_duration = 1;
    line.eval_count = 1;
  }
  return JSON.stringify(line);
}

/** The NDJSON text of a reply that writes `pieces` and then ends, optionally with CR LF line ends. */
export function replyText(
  pieces: readonly string[],
  options: { toolCalls?: OllamaToolCall[]; crlf?: boolean; model?: string } = {},
): string {
  const eol = options.crlf ? "\r\n" : "\n";
  const lines = pieces.map((p) => chatLine({ content: p }, false, options.model));
  if (options.toolCalls) lines.push(chatLine({ tool_calls: options.toolCalls }, false, options.model));
  lines.push(chatLine({}, true, options.model));
  return lines.map((l) => l + eol).join("");
}

/** Splits a text's UTF-8 bytes into chunks of `size` bytes (characters may be cut in two). */
export function byteChunks(text: string, size: number): Buffer[] {
  const bytes = Buffer.from(text, "utf8");
  const out: Buffer[] = [];
  for (let i = 0; i < bytes.length; i += size) out.push(bytes.subarray(i, i + size));
  return out;
}

/** A streamed reply: the text of `pieces`, written `size` bytes at a time. */
export function streamReply(
  pieces: readonly string[],
  options: { toolCalls?: OllamaToolCall[]; crlf?: boolean; size?: number; delayMs?: number; hold?: boolean } = {},
): ChatReply {
  return {
    kind: "stream",
    chunks: byteChunks(replyText(pieces, options), options.size ?? 7),
    delayMs: options.delayMs ?? 2,
    hold: options.hold,
  };
}

// The real server's default allowed origins: loopback hosts on any port, and the schemes of
// embedded web views.
const ALLOWED_ORIGIN = /^(https?:\/\/(localhost|127\.0\.0\.1|0\.0\.0\.0|\[::1\])(:\d+)?|(app|file|tauri|vscode-webview|vscode-file):\/\/.*)$/;

export function originAllowed(origin: string | undefined): boolean {
  return origin === undefined || ALLOWED_ORIGIN.test(origin);
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const parts: Buffer[] = [];
    req.on("data", (c: Buffer) => parts.push(c));
    req.on("end", () => resolve(Buffer.concat(parts).toString("utf8")));
    req.on("error", reject);
  });
}

function tagsBody(models: readonly string[]) {
  return JSON.stringify({
    models: models.map((name) => ({
      name,
      model: name,
      modified_at: new Date(0).toISOString(),
      size: 1,
      digest: "0".repeat(64),
      details: { format: "gguf", family: "fake", parameter_size: "1B", quantization_level: "Q4_0" },
    })),
  });
}

const STOP_WORDS = new Set(["what", "are", "our", "who", "the", "and", "how", "does", "with", "which", "key", "next"]);

/** The keywords the searching model looks up for a question: its longer words, stop words left out. */
export function questionQuery(question: string): string {
  return question
    .toLowerCase()
    .replace(/[^\p{L}\p{N} ]/gu, " ")
    .split(/\s+/)
    .filter((w) => w.length > 2 && !STOP_WORDS.has(w))
    .slice(0, 2)
    .join(" ");
}

/** A model that looks the question up with `search_notes`, then answers citing the first hit. */
export const searchingResponder: Responder = (request) => {
  const last = request.messages[request.messages.length - 1];
  if (last?.role !== "tool") {
    const question = [...request.messages].reverse().find((m) => m.role === "user")?.content ?? "";
    return streamReply(["Let me look that up. "], {
      toolCalls: [{ function: { name: "search_notes", arguments: { query: questionQuery(question) } } }],
    });
  }
  let path = "";
  try {
    path = (JSON.parse(last.content) as { results?: { path: string }[] }).results?.[0]?.path ?? "";
  } catch {
    // Not a search result: answer without a citation.
  }
  const cite = path ? ` [[${path}]]` : "";
  return streamReply(["Here is ", "what the vault ", "says.", cite ? " The details are in" + cite + "." : ""], {
    delayMs: 15,
  });
};

export async function startFakeOllama(options: FakeOllamaOptions = {}): Promise<FakeOllama> {
  const sockets = new Set<Socket>();
  const fake: FakeOllama = {
    url: "",
    port: 0,
    models: options.models ?? ["qwen3:8b"],
    respond: options.respond ?? searchingResponder,
    tagsDelayMs: options.tagsDelayMs ?? 0,
    requests: [],
    tagRequests: 0,
    abandoned: 0,
    close: async () => {},
  };

  async function handle(req: IncomingMessage, res: ServerResponse) {
    const origin = req.headers.origin;
    if (!originAllowed(origin)) {
      res.writeHead(403).end();
      return;
    }
    if (origin !== undefined) {
      res.setHeader("Access-Control-Allow-Origin", origin);
      res.setHeader("Vary", "Origin");
    }
    const path = (req.url ?? "/").split("?")[0];
    if (req.method === "OPTIONS") {
      res.writeHead(204, {
        "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS",
        "Access-Control-Allow-Headers": "Authorization, Content-Type, User-Agent, Accept, X-Requested-With",
      });
      res.end();
      return;
    }
    if (path === "/api/tags" && (req.method === "GET" || req.method === "HEAD")) {
      fake.tagRequests++;
      if (fake.tagsDelayMs > 0) await sleep(fake.tagsDelayMs);
      if (res.destroyed) return;
      res.writeHead(200, { "Content-Type": "application/json; charset=utf-8" }).end(tagsBody(fake.models));
      return;
    }
    if (path === "/api/chat" && req.method === "POST") {
      const raw = await readBody(req);
      let body: ChatRequestBody;
      try {
        body = JSON.parse(raw) as ChatRequestBody;
      } catch (e) {
        res.writeHead(400, { "Content-Type": "application/json; charset=utf-8" });
        res.end(JSON.stringify({ error: (e as Error).message }));
        return;
      }
      const index = fake.requests.length;
      fake.requests.push({ raw, body, origin, contentType: req.headers["content-type"] });
      if (!fake.models.includes(body.model)) {
        res.writeHead(404, { "Content-Type": "application/json; charset=utf-8" });
        res.end(JSON.stringify({ error: `model "${body.model}" not found, try pulling it first` }));
        return;
      }
      const reply = await fake.respond(body, index);
      if (reply.kind === "error") {
        res.writeHead(reply.status, { "Content-Type": "application/json; charset=utf-8" }).end(reply.body);
        return;
      }
      res.writeHead(200, { "Content-Type": "application/x-ndjson" });
      res.flushHeaders();
      let gone = false;
      res.on("close", () => {
        if (!res.writableFinished) gone = true;
      });
      for (const chunk of reply.chunks) {
        if (gone) break;
        res.write(chunk);
        if (reply.delayMs) await sleep(reply.delayMs);
      }
      if (gone) {
        fake.abandoned++;
        return;
      }
      if (reply.hold) {
        await new Promise<void>((r) => res.on("close", () => r()));
        fake.abandoned++;
        return;
      }
      res.end();
      return;
    }
    res.writeHead(404, { "Content-Type": "text/plain" }).end("404 page not found");
  }

  const server: Server = createServer((req, res) => {
    handle(req, res).catch(() => res.destroy());
  });
  server.on("connection", (s) => {
    s.setNoDelay(true);
    sockets.add(s);
    s.on("close", () => sockets.delete(s));
  });

  // In end-to-end runs another suite may still hold the port for a moment: retry a while.
  const wanted = options.port ?? OLLAMA_PORT;
  const deadline = Date.now() + 30_000;
  for (;;) {
    try {
      await new Promise<void>((resolve, reject) => {
        server.once("error", reject);
        server.listen(wanted, "127.0.0.1", () => {
          server.off("error", reject);
          resolve();
        });
      });
      break;
    } catch (e) {
      if ((e as NodeJS.ErrnoException).code !== "EADDRINUSE" || Date.now() > deadline) throw e;
      await sleep(250);
    }
  }
  fake.port = (server.address() as AddressInfo).port;
  fake.url = `http://127.0.0.1:${fake.port}`;
  fake.close = () =>
    new Promise<void>((resolve) => {
      for (const s of sockets) s.destroy();
      server.close(() => resolve());
    });
  return fake;
}
