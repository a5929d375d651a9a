// The workspace's chat view: pick a model and a scope, enter the gateway key when a cloud
// model needs one, ask, watch the answer arrive and follow its citations to the notes.
// Everything here lives in memory and is gone when the panel closes.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { KeyRound, Loader2, Send, Settings, Sparkles, Square, Trash2 } from "lucide-react";
import { chatModelStore, gatewayKeyStore } from "../bridge/storage";
import { EmptyState } from "../kit/EmptyState";
import type { VaultNote } from "../notes/types";
import { AnswerMarkdown } from "./AnswerMarkdown";
import { chatModelNames, detectLocalModels, DETECTION_TTL_MS, findModel, modelCatalogue, pickModelId } from "./catalogue";
import { citationIndex, resolveCitation } from "./citations";
import { createConversation, EMPTY_CONVERSATION, type ChatMessage, type ConversationState } from "./conversation";
import type { ChatScope } from "./prompt";
import { runAssistant } from "./run_assistant";

export interface AssistantPanelProps {
  notes: readonly VaultNote[];
  onOpenNote: (note: VaultNote) => void;
  currentPath: string | null;
}

export const SUGGESTIONS = [
  "What are our Q3 2026 rocks?",
  "Summarise our sales pipeline and next actions.",
  "Who owns the delivery process and what are the key steps?",
] as const;

type ScopeChoice = "project" | "note";

function readStoredModelId(): string | null {
  try {
    return chatModelStore.get();
  } catch {
    return null;
  }
}

export function AssistantPanel({ notes, onOpenNote, currentPath }: AssistantPanelProps) {
  const [conversation, setConversation] = useState<ConversationState>(EMPTY_CONVERSATION);
  const chat = useMemo(() => createConversation(runAssistant, setConversation), []);
  const [question, setQuestion] = useState("");
  const [storedId, setStoredId] = useState<string | null>(readStoredModelId);
  const [localNames, setLocalNames] = useState<string[]>([]);
  const [scopeChoice, setScopeChoice] = useState<ScopeChoice>("project");
  const [keyText, setKeyText] = useState("");
  const [savedKey, setSavedKey] = useState("");
  const keyTyped = useRef(false);
  const [stripToggled, setStripToggled] = useState(false);
  const scrollRef = useRef<HTMLDivElement>(null);

  // The local server's chat models, now and every minute while the panel is open.
  useEffect(() => {
    let open = true;
    const detect = () => {
      void detectLocalModels().then((names) => {
        if (open) setLocalNames(chatModelNames(names));
      });
    };
    detect();
    const timer = setInterval(detect, DETECTION_TTL_MS);
    return () => {
      open = false;
      clearInterval(timer);
    };
  }, []);

  // The stored key, read once when the panel opens; a key typed meanwhile is not replaced.
  useEffect(() => {
    let open = true;
    gatewayKeyStore.get().then(
      (key) => {
        if (!open) return;
        setSavedKey(key);
        if (!keyTyped.current) setKeyText(key);
      },
      () => {},
    );
    return () => {
      open = false;
    };
  }, []);

  // "Current note" needs a current note.
  useEffect(() => {
    if (scopeChoice === "note" && currentPath === null) setScopeChoice("project");
  }, [scopeChoice, currentPath]);

  const catalogue = useMemo(() => modelCatalogue(localNames), [localNames]);
  const effectiveId = pickModelId(catalogue, storedId);
  const model = findModel(effectiveId, catalogue);
  const isLocal = model.kind === "local";
  const hasKey = keyText.trim() !== "";
  const ready = isLocal || hasKey;
  const stripShown = stripToggled || (!isLocal && savedKey === "");
  const { messages, busy, error, answering } = conversation;

  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [messages]);

  function send(text: string) {
    const scope: ChatScope =
      scopeChoice === "note" && currentPath !== null ? { type: "note", path: currentPath } : { type: "project" };
    if (chat.send(text, { ready, apiKey: keyText, model, notes, scope })) setQuestion("");
  }

  function pickModel(id: string) {
    try {
      chatModelStore.set(id);
    } catch {
      // Storage refused: the choice holds for this panel only.
    }
    setStoredId(id);
  }

  function saveKey() {
    const trimmed = keyText.trim();
    gatewayKeyStore.set(keyText).then(
      () => {
        setSavedKey(trimmed);
        setStripToggled(false);
      },
      () => {},
    );
  }

  function onQuestionKey(e: KeyboardEvent<HTMLTextAreaElement>) {
    if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      send(question);
    }
  }

  // The index of every path is made on the first click of a citation, not with the
  // panel (a task of 80 ms at 50,000 notes, again after each change to the list).
  const openCitation = useCallback(
    (target: string) => {
      const note = resolveCitation(target, citationIndex(notes), notes);
      if (note !== undefined) onOpenNote(note);
    },
    [notes, onOpenNote],
  );

  return (
    <div className="flex h-full min-h-0 flex-col bg-white" data-testid="view-chat">
      <header
        data-drag-region=""
        className="sticky top-0 z-10 flex h-14 shrink-0 items-center gap-2 border-b border-slate-200 bg-white/80 px-6 backdrop-blur"
      >
        <Sparkles size={15} className="text-gold" aria-hidden="true" />
        <h1 className="text-[13px] font-black uppercase tracking-widest text-navy">Quirn Assistant</h1>
        <span className="text-[11px] text-slate-400">· grounded in your vault</span>
        <div className="ml-auto flex items-center gap-2">
          <select
            aria-label="Model"
            data-testid="chat-model"
            className="rounded-md border border-slate-200 bg-white px-2 py-1 text-xs text-navy"
            value={effectiveId}
            title={model.hint}
            onChange={(e) => pickModel(e.target.value)}
          >
            {catalogue.map((m) => (
              <option key={m.id} value={m.id}>
                {m.label}
              </option>
            ))}
          </select>
          <select
            aria-label="Scope"
            data-testid="chat-scope"
            className="rounded-md border border-slate-200 bg-white px-2 py-1 text-xs text-navy"
            value={scopeChoice}
            onChange={(e) => setScopeChoice(e.target.value === "note" ? "note" : "project")}
          >
            <option value="project">Whole vault</option>
            <option value="note" disabled={currentPath === null}>
              Current note
            </option>
          </select>
          <button
            type="button"
            title="AI Gateway key"
            aria-label="AI Gateway key"
            aria-pressed={stripToggled}
            className="rounded-md p-1.5 text-slate-500 hover:bg-slate-100 hover:text-navy"
            onClick={() => setStripToggled((open) => !open)}
          >
            <Settings size={15} />
          </button>
          {messages.length > 0 && (
            <button
              type="button"
              title="Clear chat"
              aria-label="Clear chat"
              className="rounded-md p-1.5 text-slate-500 hover:bg-slate-100 hover:text-navy"
              onClick={() => chat.clear()}
            >
              <Trash2 size={15} />
            </button>
          )}
        </div>
      </header>

      {stripShown && (
        <div className="shrink-0 border-b border-amber-200 bg-amber-50 px-6 py-3" data-testid="chat-key-strip">
          <div className="mx-auto flex max-w-3xl flex-col gap-2">
            <div className="flex items-center gap-1.5 text-xs font-bold uppercase text-amber-800">
              <KeyRound size={13} aria-hidden="true" />
              AI Gateway key (stored locally, this machine only)
            </div>
            <form
              className="flex gap-2"
              onSubmit={(e) => {
                e.preventDefault();
                saveKey();
              }}
            >
              <input
                type="password"
                aria-label="AI Gateway key"
                data-testid="chat-key-input"
                autoComplete="off"
                className="min-w-0 flex-1 rounded-md border border-amber-200 bg-white px-2 py-1.5 text-sm text-navy"
                placeholder="vck_… your Vercel AI Gateway key"
                value={keyText}
                onChange={(e) => {
                  keyTyped.current = true;
                  setKeyText(e.target.value);
                }}
              />
              <button type="submit" className="rounded-md bg-navy px-3 py-1.5 text-sm font-semibold text-gold hover:bg-navy-hover">
                Save
              </button>
            </form>
            <p className="text-[11px] text-slate-500">
              Get one at Vercel → AI Gateway → API Keys. The key stays on this machine only, in the system's
              credential store; it is never committed and never part of a distributed build.
            </p>
          </div>
        </div>
      )}

      <div ref={scrollRef} className="min-h-0 flex-1 overflow-y-auto px-6 py-6" data-testid="chat-messages">
        <div className="mx-auto flex max-w-3xl flex-col gap-4">
          {messages.length === 0 ? (
            <EmptyState
              title="Ask the Quirn"
              body="Answers are grounded in your vault — every claim is cited, so you can jump straight to the note it came from. Try one of these to start:"
              action={
                <div className="flex flex-col items-stretch gap-2">
                  {SUGGESTIONS.map((s) => (
                    <button
                      key={s}
                      type="button"
                      disabled={!ready}
                      className="rounded-full border border-slate-200 bg-white px-4 py-2 text-sm text-navy hover:border-gold disabled:cursor-not-allowed disabled:opacity-50"
                      onClick={() => send(s)}
                    >
                      {s}
                    </button>
                  ))}
                </div>
              }
            />
          ) : (
            messages.map((m) => (
              <MessageBubble key={m.id} message={m} running={m.id === answering} onCite={openCitation} />
            ))
          )}
        </div>
      </div>

      <div className="shrink-0 border-t border-slate-200 bg-white px-6 py-3">
        <div className="mx-auto flex max-w-3xl flex-col gap-1.5">
          {error !== null && (
            <p className="text-xs text-red-600" role="alert" data-testid="chat-error">
              {error}
            </p>
          )}
          <div className="flex items-end gap-2">
            <textarea
              rows={1}
              aria-label="Question"
              data-testid="chat-input"
              className="min-w-0 flex-1 resize-none rounded-lg border border-slate-200 px-3 py-2 text-sm text-navy disabled:bg-slate-50"
              placeholder={ready ? "Ask the Quirn…" : "Add your AI Gateway key to start"}
              disabled={!ready}
              value={question}
              onChange={(e) => setQuestion(e.target.value)}
              onKeyDown={onQuestionKey}
            />
            {busy ? (
              <button
                type="button"
                title="Stop"
                aria-label="Stop"
                className="rounded-lg bg-navy p-2.5 text-gold hover:bg-navy-hover"
                onClick={() => chat.stop()}
              >
                <Square size={15} />
              </button>
            ) : (
              <button
                type="button"
                title="Send"
                aria-label="Send"
                disabled={!ready || question.trim() === ""}
                className="rounded-lg bg-navy p-2.5 text-gold hover:bg-navy-hover disabled:cursor-not-allowed disabled:opacity-40"
                onClick={() => send(question)}
              >
                <Send size={15} />
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}

interface BubbleProps {
  message: ChatMessage;
  running: boolean;
  onCite: (target: string) => void;
}

function MessageBubble({ message, running, onCite }: BubbleProps) {
  if (message.role === "user") {
    return (
      <div className="flex justify-end" data-testid="chat-user">
        <div className="max-w-[80%] whitespace-pre-wrap rounded-2xl rounded-br-sm bg-navy px-4 py-2.5 text-sm text-white">
          {message.content}
        </div>
      </div>
    );
  }
  return (
    <div className="flex justify-start" data-testid="chat-answer">
      <div className="max-w-[88%] rounded-2xl rounded-bl-sm border border-slate-200 bg-white px-4 py-2.5 text-sm text-navy">
        {message.content === "" ? (
          // An answer that ended without text (stopped, or all steps spent on tools) stays empty.
          running && <Loader2 size={16} className="animate-spin text-slate-400" aria-label="Answering" />
        ) : (
          <AnswerMarkdown content={message.content} onCite={onCite} />
        )}
      </div>
    </div>
  );
}
