// The rules of a conversation: ids, turns, busy, stop, clear and the failure message,
// driven by answers whose pieces the test releases one by one.
import { describe, expect, it } from "vitest";
import { GATEWAY_MODELS, localModelOption } from "./catalogue";
import { createConversation, type ConversationState, type SendContext } from "./conversation";
import type { AssistantRequest } from "./run_assistant";
import { makeNotes } from "./test_notes";

// An answer whose pieces and end the test controls; it honours the abort signal like the
// real clients (the waiting read rejects with an AbortError).
function controllableAnswer(signal: AbortSignal) {
  const queue: (string | { error: unknown } | null)[] = [];
  let wake: (() => void) | null = null;
  const push = (item: string | { error: unknown } | null) => {
    queue.push(item);
    wake?.();
  };
  signal.addEventListener("abort", () => wake?.());
  async function* stream() {
    for (;;) {
      while (queue.length === 0) {
        if (signal.aborted) {
          const e = new Error("aborted");
          e.name = "AbortError";
          throw e;
        }
        await new Promise<void>((r) => (wake = r));
      }
      const item = queue.shift()!;
      if (item === null) return;
      if (typeof item !== "string") throw item.error;
      yield item;
    }
  }
  return { push, textStream: stream() };
}

function setup() {
  const requests: AssistantRequest[] = [];
  const answers: ReturnType<typeof controllableAnswer>[] = [];
  const states: ConversationState[] = [];
  const chat = createConversation(
    (request) => {
      requests.push(request);
      const answer = controllableAnswer(request.abortSignal);
      answers.push(answer);
      return answer;
    },
    (s) => states.push(s),
  );
  const context: SendContext = {
    ready: true,
    apiKey: "  vck_key  ",
    model: GATEWAY_MODELS[0],
    notes: makeNotes([["a.md", "A"]]),
    scope: { type: "project" },
  };
  const tick = () => new Promise((r) => setTimeout(r, 0));
  return { chat, requests, answers, states, context, tick };
}

describe("conversation", () => {
  it("numbers messages from 1, sends earlier turns without the empty answer, and never reuses ids", async () => {
    const { chat, requests, answers, context, tick } = setup();
    expect(chat.send("  What are our rocks?  ", context)).toBe(true);
    expect(chat.state().messages).toEqual([
      { id: 1, role: "user", content: "What are our rocks?" },
      { id: 2, role: "assistant", content: "" },
    ]);
    expect(chat.state().busy).toBe(true);
    expect(requests[0].apiKey).toBe("vck_key");
    expect(requests[0].turns).toEqual([{ role: "user", content: "What are our rocks?" }]);
    answers[0].push("Ship ");
    answers[0].push("the portal.");
    answers[0].push(null);
    await chat.settled();
    expect(chat.state().messages[1].content).toBe("Ship the portal.");
    expect(chat.state().busy).toBe(false);

    chat.send("And who owns it?", context);
    expect(requests[1].turns).toEqual([
      { role: "user", content: "What are our rocks?" },
      { role: "assistant", content: "Ship the portal." },
      { role: "user", content: "And who owns it?" },
    ]);
    answers[1].push(null);
    await chat.settled();
    chat.clear();
    await tick();
    chat.send("Again", context);
    expect(chat.state().messages.map((m) => m.id)).toEqual([5, 6]);
  });

  it.each([
    ["a blank question", "   ", {}],
    ["a panel that is not ready", "Hello", { ready: false }],
  ])("ignores %s", (_name, question, override) => {
    const { chat, requests, context } = setup();
    expect(chat.send(question, { ...context, ...override })).toBe(false);
    expect(chat.state().messages).toEqual([]);
    expect(requests).toHaveLength(0);
  });

  it("ignores a question while an answer runs", () => {
    const { chat, requests, context } = setup();
    chat.send("First", context);
    expect(chat.send("Second", context)).toBe(false);
    expect(chat.state().messages).toHaveLength(2);
    expect(requests).toHaveLength(1);
  });

  it("a failure before any text shows in the error line and, in italics with a warning, in the answer", async () => {
    const { chat, answers, context } = setup();
    chat.send("Hi", { ...context, model: localModelOption("qwen3:8b") });
    answers[0].push({ error: new Error("Ollama daemon unreachable at http://127.0.0.1:11434: fetch failed") });
    await chat.settled();
    const text =
      "Couldn't reach the local Ollama model (127.0.0.1:11434 not responding). Start Ollama, or pick a Gateway model in the selector.";
    expect(chat.state().error).toBe(text);
    expect(chat.state().messages[1].content).toBe(`_⚠️ ${text}_`);
    expect(chat.state().busy).toBe(false);
  });

  it("a failure after some text keeps the text; the next question clears the error line", async () => {
    const { chat, answers, context } = setup();
    chat.send("Hi", context);
    answers[0].push("Partial");
    answers[0].push({ error: new Error("401 Unauthorized") });
    await chat.settled();
    expect(chat.state().messages[1].content).toBe("Partial");
    expect(chat.state().error).toBe("AI Gateway key is missing or invalid. Set your AI Gateway key in the chat settings.");
    chat.send("Again", context);
    expect(chat.state().error).toBeNull();
  });

  it("stop keeps the text that arrived and reports nothing; stopped before any text stays empty", async () => {
    const { chat, answers, context, tick } = setup();
    chat.send("One", context);
    answers[0].push("Half an ans");
    await tick();
    chat.stop();
    await chat.settled();
    expect(chat.state()).toMatchObject({ busy: false, error: null, answering: null });
    expect(chat.state().messages[1].content).toBe("Half an ans");

    chat.send("Two", context);
    chat.stop();
    await chat.settled();
    expect(chat.state().messages[3].content).toBe("");
    expect(chat.state().error).toBeNull();
  });

  it("clearing during an answer empties the list; later pieces land nowhere and busy ends with the answer", async () => {
    const { chat, answers, context, tick } = setup();
    chat.send("One", context);
    answers[0].push("early ");
    await tick();
    chat.clear();
    expect(chat.state().messages).toEqual([]);
    expect(chat.state().busy).toBe(true);
    answers[0].push("late");
    answers[0].push(null);
    await chat.settled();
    expect(chat.state().messages).toEqual([]);
    expect(chat.state().busy).toBe(false);
  });
});
