// A stand-in for the AI gateway on 127.0.0.1, speaking the wire protocol of the
// gateway provider (`@ai-sdk/gateway`, protocol version 0.0.1, language-model
// interface v3) as its client sends and reads it:
//
//   POST /v3/ai/language-model
//     Authorization: Bearer <key>             ai-gateway-auth-method: api-key
//     ai-gateway-protocol-version: 0.0.1      ai-language-model-specification-version: 3
//     ai-language-model-id: <provider/model>  ai-language-model-streaming: true | false
//     body: the call options as JSON (prompt, tools, toolChoice, …)
//   → streaming: 200 text/event-stream, one "data: <stream part JSON>\n\n" event per part
//     (stream-start, response-metadata, text-start/-delta/-end, tool-input-*, tool-call,
//     finish), each written as its own TCP write;
//   → not streaming: 200 JSON {content, finishReason, usage, warnings};
//   → errors: {"error": {"message", "type", "param"?}} with the status — 401
//     authentication_error for a missing or unknown key, 404 model_not_found, 400
//     invalid_request_error for a request the provider would never send, or whatever a
//     responder returns (402 for an empty credit balance, …).
//   GET /v3/ai/config → {"models": [...]} (the provider's model list).
//
// Point the app at it with ORVO_TEST_GATEWAY_ORIGIN=<origin>; a test may also talk to
// it directly (`origin` + "/v3/ai") to compare.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export const FAKE_GATEWAY_KEY = "vck_test_fake_gateway_key_0123456789";

/** A stream part of the language-model protocol (v3), as JSON. */
export type StreamPart = Record<string, unknown> & { type: string };

export interface GatewayCall {
  modelId: string;
  streaming: boolean;
  headers: Record<string, string | string[] | undefined>;
  /** When each streamed part was written (Date.now()), for the arrival checks. */
  sentAt: number[];
  /** The provider's call options: prompt (system, user, assistant and tool messages), tools, … */
  body: { prompt?: Array<{ role: string; content: unknown }>; tools?: unknown[]; [key: string]: unknown };
}

export interface GatewayFailure {
  status: number;
  type: string;
  message: string;
  param?: unknown;
}

/** What a responder answers: the parts to stream, or a failure. */
export type GatewayAnswer = { parts: StreamPart[] } | { error: GatewayFailure };
export type Responder = (call: GatewayCall) => GatewayAnswer | Promise<GatewayAnswer>;

export interface FakeGatewayOptions {
  /** Keys accepted (default: FAKE_GATEWAY_KEY). */
  keys?: string[];
  /** Model ids served (default: any provider/model id). */
  models?: string[];
  /** Builds each answer (default: a short text answer, see `textAnswer`). */
  respond?: Responder;
  /** Pause before each streamed part after the first, in ms (default 0). */
  partDelayMs?: number;
  /** Pause before the first streamed part (the model's time to first token), in ms (default 0). */
  firstPartDelayMs?: number;
}

export interface FakeGateway {
  origin: string;
  port: number;
  /** Every language-model call received, in order. */
  calls: GatewayCall[];
  /** Streamed answers whose client went away before the last part. */
  cutShort(): number;
  setResponder(respond: Responder): void;
  setPartDelay(ms: number): void;
  setFirstPartDelay(ms: number): void;
  close(): Promise<void>;
}

let generation = 0;

function usage(inputTotal: number, outputTotal: number) {
  return {
    inputTokens: { total: inputTotal, noCache: inputTotal, cacheRead: 0, cacheWrite: 0 },
    outputTokens: { total: outputTotal, text: outputTotal, reasoning: 0 },
  };
}

/** The parts of a text answer, the text cut into `pieces` deltas. */
export function textAnswer(text: string, pieces = 4, modelId = "fake/model"): StreamPart[] {
  const id = `txt_${++generation}`;
  const size = Math.max(1, Math.ceil(text.length / pieces));
  const deltas: StreamPart[] = [];
  for (let at = 0; at < text.length; at += size) deltas.push({ type: "text-delta", id, delta: text.slice(at, at + size) });
  return [
    { type: "stream-start", warnings: [] },
    { type: "response-metadata", id: `gen_${generation}`, modelId, timestamp: new Date().toISOString() },
    { type: "text-start", id },
    ...deltas,
    { type: "text-end", id },
    { type: "finish", finishReason: { unified: "stop", raw: "stop" }, usage: usage(10, text.length) },
  ];
}

/** The parts of an answer that calls one tool (optionally after some text). */
export function toolCallAnswer(toolName: string, input: unknown, textBefore = ""): StreamPart[] {
  const callId = `call_${++generation}`;
  const json = JSON.stringify(input);
  const parts: StreamPart[] = [
    { type: "stream-start", warnings: [] },
    { type: "response-metadata", id: `gen_${generation}`, modelId: "fake/model", timestamp: new Date().toISOString() },
  ];
  if (textBefore) {
    const id = `txt_${generation}`;
    parts.push({ type: "text-start", id }, { type: "text-delta", id, delta: textBefore }, { type: "text-end", id });
  }
  parts.push(
    { type: "tool-input-start", id: callId, toolName },
    { type: "tool-input-delta", id: callId, delta: json },
    { type: "tool-input-end", id: callId },
    { type: "tool-call", toolCallId: callId, toolName, input: json },
    { type: "finish", finishReason: { unified: "tool-calls", raw: "tool_use" }, usage: usage(10, 5) },
  );
  return parts;
}

/** The tool results the client sent back in this call's prompt (newest last). */
export function toolResults(call: GatewayCall): Array<{ toolName: string; output: unknown }> {
  const out: Array<{ toolName: string; output: unknown }> = [];
  for (const message of call.body.prompt ?? []) {
    if (message.role !== "tool" || !Array.isArray(message.content)) continue;
    for (const part of message.content as Array<Record<string, unknown>>) {
      if (part.type === "tool-result") out.push({ toolName: String(part.toolName), output: part.output });
    }
  }
  return out;
}

/** The text of the last user message of a call. */
export function lastUserText(call: GatewayCall): string {
  const users = (call.body.prompt ?? []).filter((m) => m.role === "user");
  const last = users[users.length - 1];
  if (!last) return "";
  if (typeof last.content === "string") return last.content;
  return (last.content as Array<Record<string, unknown>>)
    .filter((p) => p.type === "text")
    .map((p) => String(p.text))
    .join("");
}

const defaultResponder: Responder = (call) => ({
  parts: textAnswer(`The fake gateway answers: ${lastUserText(call)}`, 4, call.modelId),
});

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = "";
    req.setEncoding("utf8");
    req.on("data", (d) => (text += d));
    req.on("end", () => resolve(text));
    req.on("error", reject);
  });
}

function sendError(res: ServerResponse, failure: GatewayFailure): void {
  const body = JSON.stringify({
    error: { message: failure.message, type: failure.type, ...(failure.param !== undefined ? { param: failure.param } : {}) },
  });
  res.writeHead(failure.status, { "Content-Type": "application/json" });
  res.end(body);
}

const header = (req: IncomingMessage, name: string) => {
  const v = req.headers[name];
  return Array.isArray(v) ? v[0] : v;
};

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function startFakeGateway(options: FakeGatewayOptions = {}): Promise<FakeGateway> {
  const keys = new Set(options.keys ?? [FAKE_GATEWAY_KEY]);
  let respond = options.respond ?? defaultResponder;
  let partDelay = options.partDelayMs ?? 0;
  let firstPartDelay = options.firstPartDelayMs ?? 0;
  const calls: GatewayCall[] = [];
  let cutShort = 0;

  const authenticate = (req: IncomingMessage, res: ServerResponse): boolean => {
    const auth = header(req, "authorization") ?? "";
    const key = auth.startsWith("Bearer ") ? auth.slice(7) : "";
    if (key && keys.has(key)) return true;
    sendError(res, {
      status: 401,
      type: "authentication_error",
      message: key ? "Invalid API key" : "Missing authentication: provide an API key or OIDC token",
    });
    return false;
  };

  const languageModel = async (req: IncomingMessage, res: ServerResponse) => {
    const text = await readBody(req);
    if (!authenticate(req, res)) return;
    if (header(req, "ai-gateway-protocol-version") !== "0.0.1" || header(req, "ai-language-model-specification-version") !== "3") {
      return sendError(res, { status: 400, type: "invalid_request_error", message: "Unsupported protocol version" });
    }
    const modelId = header(req, "ai-language-model-id") ?? "";
    if (!/^[^/\s]+\/[^\s]+$/.test(modelId) || (options.models && !options.models.includes(modelId))) {
      return sendError(res, { status: 404, type: "model_not_found", message: `Model ${modelId} not found`, param: { modelId } });
    }
    let body: GatewayCall["body"];
    try {
      body = JSON.parse(text);
    } catch {
      return sendError(res, { status: 400, type: "invalid_request_error", message: "Invalid JSON body" });
    }
    const call: GatewayCall = {
      modelId,
      streaming: header(req, "ai-language-model-streaming") === "true",
      headers: req.headers,
      sentAt: [],
      body,
    };
    calls.push(call);
    const answer = await respond(call);
    if ("error" in answer) return sendError(res, answer.error);

    if (!call.streaming) {
      const content: Array<Record<string, unknown>> = [];
      let finish: StreamPart | undefined;
      for (const part of answer.parts) {
        if (part.type === "text-delta") {
          const last = content[content.length - 1];
          if (last?.type === "text") last.text = String(last.text) + String(part.delta);
          else content.push({ type: "text", text: part.delta });
        } else if (part.type === "tool-call") {
          content.push({ type: "tool-call", toolCallId: part.toolCallId, toolName: part.toolName, input: part.input });
        } else if (part.type === "finish") {
          finish = part;
        }
      }
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ content, finishReason: finish?.finishReason, usage: finish?.usage, warnings: [] }));
      return;
    }

    res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
    res.flushHeaders();
    let finished = false;
    res.on("close", () => {
      if (!finished) cutShort += 1;
    });
    let first = true;
    for (const part of answer.parts) {
      const delay = first ? firstPartDelay : partDelay;
      if (delay > 0) await sleep(delay);
      if (res.destroyed) return;
      first = false;
      res.write(`data: ${JSON.stringify(part)}\n\n`);
      call.sentAt.push(Date.now());
    }
    finished = true;
    res.end();
  };

  const server: Server = createServer((req, res) => {
    const path = (req.url ?? "").split("?")[0];
    if (req.method === "POST" && path === "/v3/ai/language-model") {
      languageModel(req, res).catch((error: unknown) => {
        if (!res.headersSent) sendError(res, { status: 500, type: "internal_server_error", message: String(error) });
        else res.destroy();
      });
      return;
    }
    if (req.method === "GET" && path === "/v3/ai/config") {
      if (!authenticate(req, res)) return;
      const ids = options.models ?? ["anthropic/claude-sonnet-4.6", "anthropic/claude-opus-4.8", "google/gemini-2.5-flash"];
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(
        JSON.stringify({
          models: ids.map((id) => ({
            id,
            name: id,
            specification: { specificationVersion: "v3", provider: id.split("/")[0], modelId: id },
            modelType: "language",
          })),
        }),
      );
      return;
    }
    sendError(res, { status: 404, type: "not_found", message: `No route for ${req.method} ${path}` });
  });
  server.keepAliveTimeout = 1000;

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  return {
    origin: `http://127.0.0.1:${port}`,
    port,
    calls,
    cutShort: () => cutShort,
    setResponder: (next) => (respond = next),
    setPartDelay: (ms) => (partDelay = ms),
    setFirstPartDelay: (ms) => (firstPartDelay = ms),
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
