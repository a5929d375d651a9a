import { describe, expect, it } from "vitest";
import { describeChatError } from "./chat_errors";

const OLLAMA =
  "Couldn't reach the local Ollama model (127.0.0.1:11434 not responding). Start Ollama, or pick a Gateway model in the selector.";
const CREDITS = "AI Gateway has no credits / budget reached. Top up at Vercel → AI Gateway → Credits.";
const KEY = "AI Gateway key is missing or invalid. Set your AI Gateway key in the chat settings.";
const NETWORK =
  "Couldn't reach the AI Gateway from the desktop app (possible CORS/network). If this persists, the gateway call needs to be proxied through the desktop shell's HTTP plug-in.";

describe("describeChatError", () => {
  it.each([
    ["Ollama daemon unreachable at http://127.0.0.1:11434: fetch failed", OLLAMA],
    ['Ollama chat request failed (404): {"error":"model not found"}', OLLAMA],
    ["OLLAMA and 401 together: the first rule wins", OLLAMA],
    ["Your credit balance is too low", CREDITS],
    ["HTTP 402 Payment Required", CREDITS],
    ["Insufficient funds and 401", CREDITS],
    ["Invalid API key provided", KEY],
    ["Unauthorized", KEY],
    ["Forbidden", KEY],
    ["missing x-api-key header", KEY],
    ["OIDC token not found", KEY],
    ["status 403", KEY],
    ["Failed to fetch", NETWORK],
    ["NetworkError when attempting to fetch resource.", NETWORK],
    ["Load failed", NETWORK],
    ["CORS request did not succeed", NETWORK],
    ["Model 'x/y' not found", "Model unavailable on the gateway: Model 'x/y' not found"],
    ["Bad request 400", "Model unavailable on the gateway: Bad request 400"],
    ["No such model", "Model unavailable on the gateway: No such model"],
    ["Something else broke", "Something else broke"],
  ])("%s", (message, expected) => {
    expect(describeChatError(new Error(message))).toBe(expected);
  });

  it("reads a message field, or the failure itself as text", () => {
    expect(describeChatError({ message: "Unauthorized" })).toBe(KEY);
    expect(describeChatError("plain text failure")).toBe("plain text failure");
    expect(describeChatError(42)).toBe("42");
  });
});
