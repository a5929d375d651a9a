// The client for the local model server's chat endpoint. It streams the answer's text as
// it arrives (one JSON object per line) and runs the model's tool calls itself, sending
// their results back, for at most MAX_OLLAMA_REQUESTS requests per answer.
import { asSchema } from "ai";
import { DEFAULT_LOCAL_MODEL, OLLAMA_BASE_URL } from "./catalogue";

export const MAX_OLLAMA_REQUESTS = 10;

export interface ChatTurn {
  role: "user" | "assistant";
  content: string;
}

/** A tool as the client needs it: what the model is told, and how to run it. */
export interface ChatTool {
  description?: string;
  inputSchema: unknown;
  execute?: (input: never, options: never) => unknown;
}

export interface OllamaChatOptions {
  model?: string;
  system: string;
  turns: readonly ChatTurn[];
  tools?: Record<string, ChatTool>;
  abortSignal?: AbortSignal;
}

/** Where the server is; tests point it elsewhere. */
export interface OllamaTransport {
  baseUrl: string;
  fetch: typeof fetch;
}

const defaultTransport: OllamaTransport = { baseUrl: OLLAMA_BASE_URL, fetch: (input, init) => fetch(input, init) };

interface ToolCall {
  function: { name: string; arguments: unknown };
}

type OllamaMessage =
  | { role: string; content: string }
  | { role: "assistant"; content: string; tool_calls: ToolCall[] };

function toolList(tools: Record<string, ChatTool>) {
  return Object.entries(tools).map(([name, t]) => ({
    type: "function",
    function: {
      name,
      description: t.description,
      parameters: asSchema(t.inputSchema as Parameters<typeof asSchema>[0]).jsonSchema,
    },
  }));
}

function isAbort(error: unknown, signal: AbortSignal | undefined): boolean {
  return signal?.aborted === true || (error instanceof Error && error.name === "AbortError");
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function runTool(tools: Record<string, ChatTool>, call: ToolCall): Promise<unknown> {
  const { name, arguments: args } = call.function;
  const t = Object.prototype.hasOwnProperty.call(tools, name) ? tools[name] : undefined;
  if (t === undefined || typeof t.execute !== "function") return { error: "unknown tool: " + name };
  try {
    // Arguments go to the tool as the model wrote them: no schema check stands before it.
    const execute = t.execute as (input: unknown, options: unknown) => unknown;
    return await execute(args, { toolCallId: "", messages: [] });
  } catch (error) {
    return { error: errorMessage(error) };
  }
}

/** Reads one NDJSON reply; yields its text pieces and fills `calls` with its tool calls. */
async function* readReply(body: ReadableStream<Uint8Array>, calls: ToolCall[]): AsyncGenerator<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      let lf: number;
      while ((lf = buffer.indexOf("\n")) >= 0) {
        const line = buffer.slice(0, lf).trim();
        buffer = buffer.slice(lf + 1);
        if (line === "") continue;
        const parsed = JSON.parse(line) as { message?: { content?: unknown; tool_calls?: unknown } } | null;
        const message = parsed?.message;
        if (typeof message?.content === "string" && message.content !== "") yield message.content;
        if (Array.isArray(message?.tool_calls)) {
          for (const c of message.tool_calls) {
            const fn = (c as { function?: { name?: unknown; arguments?: unknown } } | null)?.function;
            calls.push({ function: { name: String(fn?.name ?? ""), arguments: fn?.arguments ?? {} } });
          }
        }
      }
    }
    // A last line without its line feed is incomplete and dropped.
  } finally {
    reader.releaseLock();
  }
}

async function* chatStream(options: OllamaChatOptions, transport: OllamaTransport): AsyncGenerator<string> {
  const { system, turns, tools, abortSignal } = options;
  const model = options.model || DEFAULT_LOCAL_MODEL;
  const toolSpec = tools ? toolList(tools) : undefined;
  const messages: OllamaMessage[] = [{ role: "system", content: system }];
  for (const t of turns) messages.push({ role: t.role, content: t.content });

  for (let request = 0; request < MAX_OLLAMA_REQUESTS; request++) {
    const body: Record<string, unknown> = { model, messages, stream: true, think: false };
    if (toolSpec) body.tools = toolSpec;
    let res: Response;
    try {
      res = await transport.fetch(transport.baseUrl + "/api/chat", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
        signal: abortSignal,
      });
    } catch (error) {
      if (isAbort(error, abortSignal)) throw error;
      throw new Error(`Ollama daemon unreachable at ${transport.baseUrl}: ${errorMessage(error)}`);
    }
    if (!res.ok || res.body === null) {
      let text = "";
      try {
        text = await res.text();
      } catch (error) {
        if (isAbort(error, abortSignal)) throw error;
      }
      throw new Error(`Ollama chat request failed (${res.status}): ${text}`);
    }
    const calls: ToolCall[] = [];
    let written = "";
    for await (const piece of readReply(res.body, calls)) {
      written += piece;
      yield piece;
    }
    if (calls.length === 0 || !tools) return;
    messages.push({ role: "assistant", content: written, tool_calls: calls });
    for (const call of calls) {
      const result = await runTool(tools, call);
      messages.push({ role: "tool", content: JSON.stringify(result) ?? "null" });
    }
  }
}

/** Starts one answer on the local server; nothing is sent until `textStream` is read. */
export function ollamaChat(options: OllamaChatOptions, transport: OllamaTransport = defaultTransport) {
  return { textStream: chatStream(options, transport) as AsyncIterable<string> };
}
