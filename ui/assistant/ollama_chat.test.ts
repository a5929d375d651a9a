// @vitest-environment node
// The local chat client against the fake local model server on a free loopback port:
// what it sends, how it reads a reply cut into TCP chunks, the tool loop and its limit,
// failures and cancellation.
import { vi, afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { z } from "zod";
import {
  byteChunks,
  chatLine,
  replyText,
  startFakeOllama,
  streamReply,
  type FakeOllama,
} from "../../e2e/fakes/fake_ollama";
import { describeChatError } from "./chat_errors";
import { MAX_OLLAMA_REQUESTS, ollamaChat, type ChatTool, type OllamaChatOptions } from "./ollama_chat";
import { vaultTools } from "./tools";
import { makeNotes } from "./test_notes";
// Servers, streams and a DOM on a shared machine: generous time per test.
vi.setConfig({ testTimeout: 30_000 });


let server: FakeOllama;
const notes = makeNotes([
  ["10 Strategy/Rocks.md", "---\ntitle: Rocks\n---\nQ3 rocks: ship the portal."],
  ["30 Sales/Pipeline.md", "Pipeline: three deals."],
]);

beforeAll(async () => {
  server = await startFakeOllama({ port: 0, models: ["qwen3:8b", "llama3:8b"] });
});
afterAll(async () => {
  await server.close();
});
beforeEach(() => {
  server.requests.length = 0;
  server.abandoned = 0;
});

function chat(options: Partial<OllamaChatOptions> = {}, baseUrl = server.url) {
  return ollamaChat(
    { system: "SYS", turns: [{ role: "user", content: "Hi?" }], ...options },
    { baseUrl, fetch: (input, init) => fetch(input, init) },
  );
}

async function collect(stream: AsyncIterable<string>): Promise<string[]> {
  const pieces: string[] = [];
  for await (const p of stream) pieces.push(p);
  return pieces;
}

async function failure(stream: AsyncIterable<string>): Promise<unknown> {
  try {
    await collect(stream);
  } catch (e) {
    return e;
  }
  throw new Error("the answer did not fail");
}

describe("ollamaChat request", () => {
  it("sends model, messages, stream, think and tools in that order, and nothing before reading", async () => {
    server.respond = () => streamReply(["Hello"]);
    const tools = vaultTools(notes);
    const answer = chat({
      model: "llama3:8b",
      turns: [
        { role: "user", content: "Q1" },
        { role: "assistant", content: "A1" },
        { role: "user", content: "Q2" },
      ],
      tools,
    });
    await new Promise((r) => setTimeout(r, 50));
    expect(server.requests).toHaveLength(0);
    expect(await collect(answer.textStream)).toEqual(["Hello"]);

    const [req] = server.requests;
    expect(req.contentType).toBe("application/json");
    expect(Object.keys(JSON.parse(req.raw))).toEqual(["model", "messages", "stream", "think", "tools"]);
    expect(req.body).toMatchObject({ model: "llama3:8b", stream: true, think: false });
    expect(req.body.messages).toEqual([
      { role: "system", content: "SYS" },
      { role: "user", content: "Q1" },
      { role: "assistant", content: "A1" },
      { role: "user", content: "Q2" },
    ]);
    const sent = req.body.tools as { type: string; function: { name: string; description: string; parameters: unknown } }[];
    expect(sent.map((t) => t.type)).toEqual(["function", "function", "function"]);
    expect(sent.map((t) => Object.keys(t.function))).toEqual([
      ["name", "description", "parameters"],
      ["name", "description", "parameters"],
      ["name", "description", "parameters"],
    ]);
    expect(sent.map((t) => t.function.name)).toEqual(["list_notes", "search_notes", "read_notes"]);
    expect(sent[1].function.description).toBe(tools.search_notes.description);
    expect(sent[2].function.parameters).toEqual({
      $schema: "http://json-schema.org/draft-07/schema#",
      type: "object",
      properties: {
        paths: {
          type: "array",
          items: { type: "string" },
          minItems: 1,
          maxItems: 12,
          description: "Exact note paths to read",
        },
      },
      required: ["paths"],
      additionalProperties: false,
    });
  });

  it("uses qwen3:8b without a model name and sends no tools field without tools", async () => {
    server.respond = () => streamReply(["ok"]);
    await collect(chat().textStream);
    expect(Object.keys(JSON.parse(server.requests[0].raw))).toEqual(["model", "messages", "stream", "think"]);
    expect(server.requests[0].body.model).toBe("qwen3:8b");
  });
});

describe("ollamaChat reading the reply", () => {
  it.each([
    ["one byte at a time", 1, false],
    ["three bytes at a time", 3, false],
    ["CR LF line ends", 5, true],
    ["whole lines", 4096, false],
  ])("decodes lines and characters split across chunks: %s", async (_name, size, crlf) => {
    const pieces = ["Grüße ", "— 日本 ", "🎉 done"];
    server.respond = () => streamReply(pieces, { size, crlf, delayMs: 1 });
    const got = await collect(chat().textStream);
    expect(got).toEqual(pieces);
  });

  it("emits each piece as soon as its line arrives", async () => {
    server.respond = () => ({ kind: "stream", chunks: [chatLine({ content: "first" }) + "\n"], hold: true });
    const controller = new AbortController();
    const iterator = chat({ abortSignal: controller.signal }).textStream[Symbol.asyncIterator]();
    expect(await iterator.next()).toEqual({ value: "first", done: false });
    controller.abort();
    await expect(iterator.next()).rejects.toMatchObject({ name: "AbortError" });
  });

  it("skips blank lines, ignores other fields and drops a last line without its line feed", async () => {
    const text = "\n  \r\n" + chatLine({ content: "a" }) + "\n" + JSON.stringify({ done: true, extra: 1 }) + "\n" + chatLine({ content: "lost" });
    server.respond = () => ({ kind: "stream", chunks: byteChunks(text, 9) });
    expect(await collect(chat().textStream)).toEqual(["a"]);
  });

  it("ends with the parser's error on a line that is not JSON", async () => {
    server.respond = () => ({ kind: "stream", chunks: [chatLine({ content: "a" }) + "\nnot json\n"] });
    const pieces: string[] = [];
    let error: unknown;
    try {
      for await (const p of chat().textStream) pieces.push(p);
    } catch (e) {
      error = e;
    }
    expect(pieces).toEqual(["a"]);
    expect(error).toBeInstanceOf(SyntaxError);
    let parserMessage = "";
    try {
      JSON.parse("not json");
    } catch (e) {
      parserMessage = (e as Error).message;
    }
    expect(describeChatError(error)).toBe(parserMessage);
  });
});

describe("ollamaChat tool loop", () => {
  it("sends the sentence and calls back, then the tool results, and runs on into the answer", async () => {
    server.respond = (_req, i) =>
      i === 0
        ? streamReply(["Checking. "], {
            toolCalls: [
              { function: { name: "search_notes", arguments: { query: "rocks" } } },
              { function: { name: "no_such_tool", arguments: { x: 1 } } },
              { function: { name: "read_notes" } },
              { function: { name: "read_notes", arguments: { paths: Array.from({ length: 20 }, () => "10 Strategy/Rocks.md") } } },
            ],
          })
        : streamReply(["Answer."]);
    const text = (await collect(chat({ tools: vaultTools(notes) }).textStream)).join("");
    expect(text).toBe("Checking. Answer.");
    expect(server.requests).toHaveLength(2);
    const messages = server.requests[1].body.messages;
    expect(messages.slice(0, 2).map((m) => m.role)).toEqual(["system", "user"]);
    expect(messages[2]).toEqual({
      role: "assistant",
      content: "Checking. ",
      tool_calls: [
        { function: { name: "search_notes", arguments: { query: "rocks" } } },
        { function: { name: "no_such_tool", arguments: { x: 1 } } },
        { function: { name: "read_notes", arguments: {} } },
        { function: { name: "read_notes", arguments: { paths: Array.from({ length: 20 }, () => "10 Strategy/Rocks.md") } } },
      ],
    });
    const results = messages.slice(3);
    expect(results.every((m) => m.role === "tool" && Object.keys(m).join() === "role,content")).toBe(true);
    const search = JSON.parse(results[0].content);
    expect(search.results.map((r: { path: string }) => r.path)).toEqual(["10 Strategy/Rocks.md"]);
    expect(JSON.parse(results[1].content)).toEqual({ error: "unknown tool: no_such_tool" });
    // Arguments reach the tool unvalidated: no paths reads nothing, 20 paths read at most 12.
    expect(JSON.parse(results[2].content)).toEqual({ notes: [], missing: [] });
    expect(JSON.parse(results[3].content).notes).toHaveLength(12);
  });

  it("sends a failing tool's message as its result and goes on", async () => {
    const tools: Record<string, ChatTool> = {
      boom: {
        description: "fails",
        inputSchema: z.object({}),
        execute: async () => {
          throw new Error("disk on fire");
        },
      },
    };
    server.respond = (_req, i) =>
      i === 0 ? streamReply([], { toolCalls: [{ function: { name: "boom", arguments: {} } }] }) : streamReply(["ok"]);
    expect((await collect(chat({ tools }).textStream)).join("")).toBe("ok");
    expect(server.requests[1].body.messages.at(-1)).toEqual({ role: "tool", content: '{"error":"disk on fire"}' });
  });

  it("stops after ten requests of tool calls without sending the last results", async () => {
    server.respond = (_req, i) =>
      streamReply([`step ${i}. `], { toolCalls: [{ function: { name: "list_notes", arguments: {} } }] });
    const text = (await collect(chat({ tools: vaultTools(notes) }).textStream)).join("");
    expect(server.requests).toHaveLength(MAX_OLLAMA_REQUESTS);
    expect(text).toBe(Array.from({ length: 10 }, (_, i) => `step ${i}. `).join(""));
    // The tenth request carries nine rounds of call and result.
    expect(server.requests[9].body.messages.filter((m) => m.role === "tool")).toHaveLength(9);
  });

  it("without tools, the first reply completes the answer even if it asks for tools", async () => {
    server.respond = () => streamReply(["Plain."], { toolCalls: [{ function: { name: "list_notes", arguments: {} } }] });
    expect(await collect(chat().textStream)).toEqual(["Plain."]);
    expect(server.requests).toHaveLength(1);
  });
});

describe("ollamaChat failures", () => {
  it("names the server's address when it cannot be reached", async () => {
    const closed = await startFakeOllama({ port: 0 });
    const url = closed.url;
    await closed.close();
    const error = (await failure(chat({}, url).textStream)) as Error;
    expect(error.message.startsWith(`Ollama daemon unreachable at ${url}: `)).toBe(true);
    expect(describeChatError(error)).toBe(
      "Couldn't reach the local Ollama model (127.0.0.1:11434 not responding). Start Ollama, or pick a Gateway model in the selector.",
    );
  });

  it("carries the status and the server's text for an unknown model or an error status", async () => {
    const unknown = (await failure(chat({ model: "mistral:7b" }).textStream)) as Error;
    expect(unknown.message).toBe('Ollama chat request failed (404): {"error":"model \\"mistral:7b\\" not found, try pulling it first"}');
    server.respond = () => ({ kind: "error", status: 500, body: "overloaded" });
    const status = (await failure(chat().textStream)) as Error;
    expect(status.message).toBe("Ollama chat request failed (500): overloaded");
    expect(describeChatError(status)).toMatch(/^Couldn't reach the local Ollama model/);
  });

  it("passes a cancellation on unchanged and keeps what was emitted", async () => {
    server.respond = () => ({
      kind: "stream",
      chunks: [replyText(["one ", "two "]).split("\n").slice(0, 2).join("\n") + "\n"],
      hold: true,
    });
    const controller = new AbortController();
    const pieces: string[] = [];
    let error: unknown;
    try {
      for await (const p of chat({ abortSignal: controller.signal }).textStream) {
        pieces.push(p);
        if (pieces.length === 2) controller.abort();
      }
    } catch (e) {
      error = e;
    }
    expect(pieces).toEqual(["one ", "two "]);
    expect((error as Error).name).toBe("AbortError");
    await expect.poll(() => server.abandoned).toBe(1);
  });

  it("a cancellation before the request is passed on too", async () => {
    const controller = new AbortController();
    controller.abort();
    const error = (await failure(chat({ abortSignal: controller.signal }).textStream)) as Error;
    expect(error.name).toBe("AbortError");
    expect(server.requests).toHaveLength(0);
  });
});
