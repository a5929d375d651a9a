// @vitest-environment node
// The model catalogue: entries, the effective model, lookups, embedding models, and the
// shared detection with its one-minute cache — against the fake local model server.
import { vi, afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startFakeOllama, type FakeOllama } from "../../e2e/fakes/fake_ollama";
import {
  chatModelNames,
  createLocalModelDetector,
  DEFAULT_MODEL_ID,
  findModel,
  modelCatalogue,
  pickModelId,
  type DetectionDeps,
} from "./catalogue";
// Servers, streams and a DOM on a shared machine: generous time per test.
vi.setConfig({ testTimeout: 30_000 });


describe("catalogue", () => {
  it("lists local models first, in the server's order, then the three gateway models", () => {
    const entries = modelCatalogue(["qwen3:8b", "llama3:8b"]);
    expect(entries.map((e) => [e.id, e.label, e.kind])).toEqual([
      ["local:qwen3:8b", "Local · qwen3:8b", "local"],
      ["local:llama3:8b", "Local · llama3:8b", "local"],
      ["claude-sonnet-4-6", "Claude Sonnet 4.6", "gateway"],
      ["claude-opus-4-8", "Claude Opus 4.8", "gateway"],
      ["gemini-2.5-flash", "Gemini 2.5 Flash", "gateway"],
    ]);
    expect(entries[0]).toEqual({
      id: "local:qwen3:8b",
      label: "Local · qwen3:8b",
      kind: "local",
      ollamaModel: "qwen3:8b",
      hint: "Runs on this Mac via Ollama — no API key, no network",
    });
    expect(entries.slice(2).map((e) => [e.gateway, e.hint])).toEqual([
      ["anthropic/claude-sonnet-4.6", "Balanced — default"],
      ["anthropic/claude-opus-4.8", "Most capable"],
      ["google/gemini-2.5-flash", "Fast & cheap"],
    ]);
  });

  it.each([
    ["nothing local, nothing stored", [], null, "claude-sonnet-4-6"],
    ["a local model and nothing stored", ["qwen3:8b"], null, "local:qwen3:8b"],
    ["a stored gateway model beats a local one", ["qwen3:8b"], "gemini-2.5-flash", "gemini-2.5-flash"],
    ["a stored local model that is listed", ["a", "b"], "local:b", "local:b"],
    ["a stored local model gone, no other local", [], "local:b", "claude-sonnet-4-6"],
    ["a stored local model gone, another local listed", ["a"], "local:b", "local:a"],
    ["a stored id nobody knows", [], "gpt-9", "claude-sonnet-4-6"],
  ] as const)("effective id: %s", (_name, local, stored, expected) => {
    expect(pickModelId(modelCatalogue(local), stored)).toBe(expected);
  });

  it("finds an entry by id and falls back to Claude Sonnet 4.6 for an unknown one", () => {
    const entries = modelCatalogue(["qwen3:8b"]);
    expect(findModel("local:qwen3:8b", entries).ollamaModel).toBe("qwen3:8b");
    expect(findModel("gemini-2.5-flash", entries).label).toBe("Gemini 2.5 Flash");
    expect(findModel("local:gone", entries).label).toBe("Claude Sonnet 4.6");
    expect(findModel("x", []).id).toBe(DEFAULT_MODEL_ID);
  });

  it("drops embedding models in any letter case, keeping the order", () => {
    expect(chatModelNames(["nomic-embed-text", "qwen3:8b", "mxbai-EMBED-large", "Embedder", "llama3"])).toEqual([
      "qwen3:8b",
      "llama3",
    ]);
  });
});

describe("detectLocalModels", () => {
  let server: FakeOllama;
  let clock: number;
  let prepared: string[];

  beforeAll(async () => {
    server = await startFakeOllama({ port: 0 });
  });
  afterAll(async () => {
    await server.close();
  });
  beforeEach(() => {
    server.models = ["qwen3:8b", "nomic-embed-text"];
    server.tagRequests = 0;
    server.tagsDelayMs = 0;
    clock = 1_000_000;
    prepared = [];
  });

  function detector(overrides: Partial<DetectionDeps> = {}) {
    return createLocalModelDetector({
      prepare: async (model) => {
        prepared.push(model);
        throw new Error("unknown command");
      },
      fetch: (input, init) => fetch(input, init),
      baseUrl: server.url,
      now: () => clock,
      ...overrides,
    });
  }

  it("asks the backend to prepare qwen3:8b first, ignores its failure, and lists the server's names", async () => {
    const order: string[] = [];
    const detect = detector({
      prepare: async (model) => {
        order.push("prepare " + model);
        await new Promise((r) => setTimeout(r, 30));
        order.push("prepared");
        throw new Error("refused");
      },
      fetch: (input, init) => {
        order.push("list");
        return fetch(input, init);
      },
    });
    expect(await detect()).toEqual(["qwen3:8b", "nomic-embed-text"]);
    expect(order).toEqual(["prepare qwen3:8b", "prepared", "list"]);
  });

  it("reuses a result for 60 s after it finished and shares a running detection", async () => {
    const detect = detector();
    const [a, b] = await Promise.all([detect(), detect()]);
    expect(a).toBe(b);
    expect(server.tagRequests).toBe(1);
    clock += 59_999;
    server.models = ["llama3"];
    expect(await detect()).toEqual(["qwen3:8b", "nomic-embed-text"]);
    expect(server.tagRequests).toBe(1);
    clock += 1;
    expect(await detect()).toEqual(["llama3"]);
    expect(server.tagRequests).toBe(2);
    expect(prepared).toEqual(["qwen3:8b", "qwen3:8b"]);
  });

  it("counts the minute from when the detection finished, not when it started", async () => {
    let finishAt = 0;
    const detect = detector({
      prepare: async () => {
        clock += 5_000; // the backend took five seconds
        finishAt = clock;
      },
    });
    await detect();
    clock = finishAt + 59_000;
    await detect();
    expect(server.tagRequests).toBe(1);
  });

  it("gives up on a list slower than 800 ms and keeps the empty result for a minute", async () => {
    server.tagsDelayMs = 1_200;
    const detect = detector();
    // The server would list qwen3:8b after 1.2 s; the detection has given up by then.
    expect(await detect()).toEqual([]);
    server.tagsDelayMs = 0;
    expect(await detect()).toEqual([]);
    expect(server.tagRequests).toBe(1);
  });

  it.each([
    ["an unreachable server", () => Promise.reject(new TypeError("fetch failed"))],
    ["an error status", async () => new Response("boom", { status: 500 })],
    ["a body that is not JSON", async () => new Response("<html>", { status: 200 })],
    ["a body without models", async () => new Response("{}", { status: 200 })],
  ])("yields no models for %s", async (_name, fake) => {
    const detect = detector({ fetch: fake as typeof fetch });
    expect(await detect()).toEqual([]);
  });
});
