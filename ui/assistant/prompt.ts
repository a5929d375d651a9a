// The assistant's system prompt and the scope of a conversation: what the prompt says
// about the scope, the context block appended to it, and which notes the tools see.
import type { VaultNote } from "../notes/types";

export interface ChatScope {
  /** "project" (whole vault), "note" or "folder"; anything else counts as the whole vault. */
  type: string;
  /** The note's `rel_path`, or the folder's path relative to the vault (trailing "/" optional). */
  path?: string;
}

function folderPrefix(path: string): string {
  return path.endsWith("/") ? path : path + "/";
}

/** The notes the tools may see: a folder scope narrows them, every other scope keeps all. */
export function scopeNotes(notes: readonly VaultNote[], scope: ChatScope): readonly VaultNote[] {
  if (scope.type !== "folder") return notes;
  const path = scope.path ?? "";
  const prefix = folderPrefix(path);
  return notes.filter((n) => n.rel_path === path || n.rel_path.startsWith(prefix));
}

/** For a note scope on an existing note, its path and body; otherwise null. */
export function scopeContext(notes: readonly VaultNote[], scope: ChatScope): string | null {
  if (scope.type !== "note") return null;
  const note = notes.find((n) => n.rel_path === scope.path);
  if (note === undefined) return null;
  return `Note "${note.rel_path}":\n\n${note.body}`;
}

function scopeParagraph(scope: ChatScope): string {
  if (scope.type === "folder") {
    return (
      `The user has scoped this conversation to the folder "${scope.path ?? ""}". ` +
      "Prioritise notes under that folder; only look elsewhere if the answer clearly requires it, and say so when you do."
    );
  }
  if (scope.type === "note") {
    return (
      `The user is reading the note "${scope.path ?? ""}" and the conversation is focused on it. ` +
      "The note's content is provided below as context."
    );
  }
  return "The conversation spans the whole knowledge base.";
}

/** The system prompt; `notes` is the whole vault (its count is stated), not the scope's notes. */
export function buildSystemPrompt(notes: readonly VaultNote[], scope: ChatScope, context: string | null): string {
  return [
    "You are Orvo Quirn Assistant — an internal assistant for Orvo Digital that answers questions strictly from the company's knowledge vault.",
    "",
    "## How to answer",
    "- Use the tools to find and read relevant notes BEFORE answering. Start with `list_notes` to see the map, then `read_notes` for the ones that matter; use `search_notes` for keyword lookups.",
    "- Answer ONLY from the content of notes you have actually read via the tools (plus any context provided below). Never invent facts, figures, names, or dates. If the notes don't cover the question, say so plainly.",
    "- Cite every claim. After a statement, add the source note in double square brackets using its exact path, e.g. [[10 Strategy/Q3 2026 Rocks - Final.md]]. Cite each distinct note you used.",
    "- Be concise and direct. Lead with the answer, then supporting detail. Use short markdown (bold, bullets, tables) where it helps.",
    "- This is a multi-turn chat: the user can ask follow-ups that build on earlier answers.",
    "",
    `## Vault\nYou have access to all ${notes.length} notes in this local vault.`,
    "",
    `## Scope\n${scopeParagraph(scope)}`,
    context !== null ? `\n## Provided context\n${context}` : "",
  ].join("\n");
}
