// What the user reads when an answer fails: the failure's message is matched against a
// few known phrases, in order, and the first match picks the text.
import { OLLAMA_HOST } from "./catalogue";

const RULES: readonly { pattern: RegExp; text: (message: string) => string }[] = [
  {
    pattern: /ollama/i,
    text: () =>
      `Couldn't reach the local Ollama model (${OLLAMA_HOST} not responding). Start Ollama, or pick a Gateway model in the selector.`,
  },
  {
    pattern: /credit balance is too low|payment required|402|insufficient/i,
    text: () => "AI Gateway has no credits / budget reached. Top up at Vercel → AI Gateway → Credits.",
  },
  {
    pattern: /oidc|unauthor|forbidden|x-ai-gateway|x-api-key|api key|401|403/i,
    text: () => "AI Gateway key is missing or invalid. Set your AI Gateway key in the chat settings.",
  },
  {
    pattern: /cors|failed to fetch|networkerror|load failed/i,
    text: () =>
      "Couldn't reach the AI Gateway from the desktop app (possible CORS/network). " +
      "If this persists, the gateway call needs to be proxied through the desktop shell's HTTP plug-in.",
  },
  {
    pattern: /not found|no such model|invalid model|400/i,
    text: (message) => "Model unavailable on the gateway: " + message,
  },
];

function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "object" && failure !== null && typeof (failure as { message?: unknown }).message === "string") {
    return (failure as { message: string }).message;
  }
  return String(failure);
}

export function describeChatError(failure: unknown): string {
  const message = messageOf(failure);
  for (const rule of RULES) if (rule.pattern.test(message)) return rule.text(message);
  return message;
}
