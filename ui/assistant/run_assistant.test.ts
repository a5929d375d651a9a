// @vitest-environment node
// One answer on a cloud model, through the real gateway provider against the fake AI
// gateway (its wire protocol), with the backend route replaced by a direct request to
// the fake: the key, the model, the prompt, the three tools, the tool loop and its step
// limit, failures that end the text stream, and cancellation.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  FAKE_GATEWAY_KEY,
  startFakeGateway,
  textAnswer,
  toolCallAnswer,
  toolResults,
  type FakeGateway,
} from "../../e2e/fakes/fake_gateway";
import { describeChatError } from "./chat_errors";
import { GATEWAY_MODELS } from "./catalogue";
import { buildSystemPrompt } from "./prompt";
import { runAssistant, type AssistantRequest } from "./run_assistant";
import { makeNotes } from "./test_notes";
// Servers, streams and a DOM on a shared machine: generous time per test.
vi.setConfig({ testTimeout: 30_000 });


const GATEWAY = "https://ai-gateway.vercel.sh";
const route = vi.hoisted(() => ({ origin: "", urls: [] as string[] }));

// The backend's route forwards to the gateway's host; here the request goes to the fake.
vi.mock("../bridge/gateway_fetch", () => ({
  gatewayFetch: (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input instanceof Request ? input.url : input);
    route.urls.push(url);
    return fetch(url.replace(GATEWAY, route.origin), init);
  },
}));

let gateway: FakeGateway;
const notes = makeNotes([
  ["10 Strategy/Q3 2026 Rocks - Final.md", "---\ntitle: Q3 Rocks\n---\nShip the portal."],
  ["30 Sales/Pipeline.md", "Three deals."],
]);

beforeAll(async () => {
  gateway = await startFakeGateway();
  route.origin = gateway.origin;
});
afterAll(async () => {
  await gateway?.close();
});
beforeEach(() => {
  gateway.calls.length = 0;
  route.urls.length = 0;
  gateway.setPartDelay(0);
});

function request(overrides: Partial<AssistantRequest> = {}): AssistantRequest {
  return {
    apiKey: FAKE_GATEWAY_KEY,
    model: GATEWAY_MODELS[0],
    notes,
    scope: { type: "project" },
    turns: [{ role: "user", content: "What are our rocks?" }],
    abortSignal: new AbortController().signal,
    ...overrides,
  };
}

async function collect(stream: AsyncIterable<string>): Promise<{ text: string; error: unknown }> {
  let text = "";
  try {
    for await (const p of stream) text += p;
  } catch (error) {
    return { text, error };
  }
  return { text, error: null };
}

describe("runAssistant on a gateway model", () => {
  it("asks the gateway with the key and model, the prompt and tools, and runs the tool loop", async () => {
    gateway.setResponder((call) => {
      const results = toolResults(call);
      if (results.length === 0) return { parts: toolCallAnswer("search_notes", { query: "rocks" }, "Looking. ") };
      const found = results[0].output as { type: string; value: { results: { path: string }[] } };
      return { parts: textAnswer(`Ship the portal [[${found.value.results[0].path}]].`, 3) };
    });
    const { text, error } = await collect(runAssistant(request()).textStream);
    expect(error).toBeNull();
    expect(text).toBe("Looking. Ship the portal [[10 Strategy/Q3 2026 Rocks - Final.md]].");
    expect(route.urls.every((u) => u.startsWith(GATEWAY + "/"))).toBe(true);
    expect(gateway.calls).toHaveLength(2);
    const [first] = gateway.calls;
    expect(first.modelId).toBe("anthropic/claude-sonnet-4.6");
    expect(first.streaming).toBe(true);
    expect(first.headers.authorization).toBe(`Bearer ${FAKE_GATEWAY_KEY}`);
    const prompt = first.body.prompt!;
    expect(prompt[0]).toEqual({ role: "system", content: buildSystemPrompt(notes, { type: "project" }, null) });
    expect(prompt.slice(1)).toEqual([{ role: "user", content: [{ type: "text", text: "What are our rocks?" }] }]);
    expect((first.body.tools as { name: string }[]).map((t) => t.name)).toEqual(["list_notes", "search_notes", "read_notes"]);
    expect(first.body.temperature).toBeUndefined();
    expect(first.body.maxOutputTokens).toBeUndefined();
  });

  it("gives the model at most ten steps", async () => {
    gateway.setResponder(() => ({ parts: toolCallAnswer("list_notes", {}) }));
    const { text, error } = await collect(runAssistant(request()).textStream);
    expect([text, error]).toEqual(["", null]);
    expect(gateway.calls).toHaveLength(10);
  });

  it("sends a schema-breaking tool call back to the model as a tool error and goes on", async () => {
    gateway.setResponder((call) =>
      toolResults(call).length === 0
        ? { parts: toolCallAnswer("read_notes", { paths: [] }) }
        : { parts: textAnswer("Recovered.", 1) },
    );
    const { text, error } = await collect(runAssistant(request()).textStream);
    expect([text, error]).toEqual(["Recovered.", null]);
    const [result] = toolResults(gateway.calls[1]);
    expect((result.output as { type: string }).type).toBe("error-text");
  });

  it("ends the text stream with a rejected key, which reads as the key text", async () => {
    const { error } = await collect(runAssistant(request({ apiKey: "vck_wrong" })).textStream);
    expect(error).toBeInstanceOf(Error);
    expect(String((error as Error).message)).not.toContain("vck_wrong");
    expect(describeChatError(error)).toBe("AI Gateway key is missing or invalid. Set your AI Gateway key in the chat settings.");
  });

  it("stops when cancelled, keeping what arrived", async () => {
    gateway.setResponder(() => ({ parts: textAnswer("one two three four five six", 6) }));
    gateway.setPartDelay(150);
    const controller = new AbortController();
    let text = "";
    let error: unknown = null;
    try {
      for await (const piece of runAssistant(request({ abortSignal: controller.signal })).textStream) {
        text += piece;
        controller.abort();
      }
    } catch (e) {
      error = e;
    }
    expect(text).toBe("one t");
    expect((error as Error).name).toBe("AbortError");
    await expect.poll(() => gateway.cutShort()).toBe(1);
  });
});
