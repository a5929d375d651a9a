// One chat conversation: the messages, the busy flag, the last failure and the running
// answer's cancellation. Sending, stopping and clearing follow fixed rules; the panel only
// draws the state and forwards the user's actions.
import type { VaultNote } from "../notes/types";
import type { ModelOption } from "./catalogue";
import { describeChatError } from "./chat_errors";
import type { ChatTurn } from "./ollama_chat";
import type { ChatScope } from "./prompt";
import type { AssistantAnswer, AssistantRequest } from "./run_assistant";

export interface ChatMessage {
  id: number;
  role: "user" | "assistant";
  content: string;
}

export interface ConversationState {
  messages: readonly ChatMessage[];
  busy: boolean;
  error: string | null;
  /** The id of the assistant message being answered, or null when idle. */
  answering: number | null;
}

/** What one question is sent with, taken at the moment of sending. */
export interface SendContext {
  ready: boolean;
  apiKey: string;
  model: ModelOption;
  notes: readonly VaultNote[];
  scope: ChatScope;
}

export interface Conversation {
  state(): ConversationState;
  /** Sends a question; false (and nothing changes) when it is blank, busy or not ready. */
  send(question: string, context: SendContext): boolean;
  stop(): void;
  clear(): void;
  /** Settles when the running answer has ended (at once when idle). */
  settled(): Promise<void>;
}

export const EMPTY_CONVERSATION: ConversationState = { messages: [], busy: false, error: null, answering: null };

/** The content of an answer that failed before any text: the failure in italics with a warning sign. */
export function failureContent(text: string): string {
  return `_⚠️ ${text}_`;
}

export function createConversation(
  run: (request: AssistantRequest) => AssistantAnswer,
  onChange: (state: ConversationState) => void,
): Conversation {
  let state: ConversationState = EMPTY_CONVERSATION;
  let lastId = 0;
  let running: AbortController | null = null;
  let current: Promise<void> = Promise.resolve();

  function update(next: Partial<ConversationState>) {
    state = { ...state, ...next };
    onChange(state);
  }

  function setContent(id: number, content: string) {
    if (!state.messages.some((m) => m.id === id)) return;
    update({ messages: state.messages.map((m) => (m.id === id ? { ...m, content } : m)) });
  }

  async function answer(id: number, request: AssistantRequest, controller: AbortController) {
    let text = "";
    try {
      const { textStream } = run(request);
      for await (const piece of textStream) {
        text += piece;
        setContent(id, text);
      }
    } catch (error) {
      if (!controller.signal.aborted) {
        const message = describeChatError(error);
        update({ error: message });
        const msg = state.messages.find((m) => m.id === id);
        if (msg !== undefined && msg.content === "") setContent(id, failureContent(message));
      }
    } finally {
      if (running === controller) running = null;
      update({ busy: false, answering: null });
    }
  }

  return {
    state: () => state,
    send(question, context) {
      const text = question.trim();
      if (text === "" || state.busy || !context.ready) return false;
      const user: ChatMessage = { id: ++lastId, role: "user", content: text };
      const reply: ChatMessage = { id: ++lastId, role: "assistant", content: "" };
      const turns: ChatTurn[] = [...state.messages, user].map((m) => ({ role: m.role, content: m.content }));
      update({ error: null, messages: [...state.messages, user, reply], busy: true, answering: reply.id });
      const controller = new AbortController();
      running = controller;
      current = answer(
        reply.id,
        {
          apiKey: context.apiKey.trim(),
          model: context.model,
          notes: context.notes,
          scope: context.scope,
          turns,
          abortSignal: controller.signal,
        },
        controller,
      );
      return true;
    },
    stop() {
      running?.abort();
    },
    clear() {
      update({ messages: [] });
    },
    settled: () => current,
  };
}
