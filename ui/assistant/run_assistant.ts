// Starts one answer: builds the prompt and the scope's tools, then runs either the local
// model server's client or a cloud model through the AI gateway. The gateway provider is
// made afresh for each answer with the user's key; its requests travel through the
// backend (`gatewayFetch`), since the page cannot count on the gateway accepting its origin.
import { createGateway, stepCountIs, streamText, type TextStreamPart, type ToolSet } from "ai";
import { gatewayFetch } from "../bridge/gateway_fetch";
import type { VaultNote } from "../notes/types";
import type { ModelOption } from "./catalogue";
import { ollamaChat, type ChatTurn } from "./ollama_chat";
import { buildSystemPrompt, scopeContext, scopeNotes, type ChatScope } from "./prompt";
import { vaultTools } from "./tools";

export const MAX_STEPS = 10;

export interface AssistantRequest {
  apiKey: string;
  model: ModelOption;
  notes: readonly VaultNote[];
  scope: ChatScope;
  turns: readonly ChatTurn[];
  abortSignal: AbortSignal;
}

export interface AssistantAnswer {
  textStream: AsyncIterable<string>;
}

function abortError(): Error {
  const error = new Error("The answer was stopped.");
  error.name = "AbortError";
  return error;
}

// The library's own text stream drops failures; this one ends with them, so that a rejected
// key or an unreachable gateway reaches the panel. Tool errors are not failures: the library
// hands them back to the model and the run goes on.
async function* textOf<T extends ToolSet>(parts: AsyncIterable<TextStreamPart<T>>): AsyncGenerator<string> {
  for await (const part of parts) {
    if (part.type === "text-delta") yield part.text;
    else if (part.type === "error") throw part.error;
    else if (part.type === "abort") throw abortError();
  }
}

export function runAssistant(request: AssistantRequest): AssistantAnswer {
  const { apiKey, model, notes, scope, turns, abortSignal } = request;
  const tools = vaultTools(scopeNotes(notes, scope));
  const system = buildSystemPrompt(notes, scope, scopeContext(notes, scope));

  if (model.kind === "local") {
    return ollamaChat({ model: model.ollamaModel, system, turns, tools, abortSignal });
  }

  const gateway = createGateway({ apiKey, fetch: gatewayFetch });
  const result = streamText({
    model: gateway(model.gateway ?? ""),
    system,
    messages: turns.map((t) => ({ role: t.role, content: t.content })),
    tools,
    stopWhen: stepCountIs(MAX_STEPS),
    abortSignal,
    // Failures reach the caller through the text stream; nothing is written to the console.
    onError: () => {},
  });
  return { textStream: textOf(result.fullStream) };
}
