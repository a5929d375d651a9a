// The three tools through which the model looks up the vault while it answers: a table
// of contents with filters, a keyword search and a reader of whole notes. They read the
// in-memory note index only; nothing touches the disk or the backend.
import { tool } from "ai";
import { z } from "zod";
import { textForm } from "../notes/frontmatter";
import { noteTags, noteTitle } from "../notes/note_index";
import { dueIn, SEARCH_SLICE_MS, startSearch } from "../notes/search";
import { lower } from "../notes/text";
import type { FrontMatter, SearchHit, VaultNote, YamlValue } from "../notes/types";

export const LIST_LIMIT = 400;
export const SEARCH_LIMIT = 15;
export const SNIPPET_LENGTH = 240;
export const READ_LIMIT = 12;

export interface ListEntry {
  path: string;
  title: string;
  type: YamlValue;
  tags: string[];
}
export interface ListResult {
  count: number;
  truncated: boolean;
  notes: ListEntry[];
}
export interface SearchEntry {
  path: string;
  title: string;
  snippet: string;
}
export interface SearchResult {
  count: number;
  results: SearchEntry[];
}
export interface ReadEntry {
  path: string;
  title: string;
  frontmatter: FrontMatter;
  content: string;
}
export interface ReadResult {
  notes: ReadEntry[];
  missing: string[];
}

export const listNotesInput = z.strictObject({
  folder: z.string().optional().describe("Only notes whose path starts with this folder, e.g. '30 Sales'"),
  type: z.string().optional().describe("Only notes with this frontmatter `type`, e.g. 'client', 'process', 'moc'"),
  tag: z.string().optional().describe("Only notes carrying this tag"),
});
export const searchNotesInput = z.strictObject({
  query: z.string().describe("Keywords to search for"),
});
export const readNotesInput = z.strictObject({
  paths: z.array(z.string()).min(1).max(READ_LIMIT).describe("Exact note paths to read"),
});

export type ListNotesInput = z.infer<typeof listNotesInput>;
export type SearchNotesInput = z.infer<typeof searchNotesInput>;
export type ReadNotesInput = z.infer<typeof readNotesInput>;

export function listNotes(notes: readonly VaultNote[], input: ListNotesInput): ListResult {
  const { folder, type, tag } = input;
  let kept: readonly VaultNote[] = notes;
  if (folder) {
    const prefix = folder.endsWith("/") ? folder : folder + "/";
    kept = kept.filter((n) => n.rel_path === folder || n.rel_path.startsWith(prefix));
  }
  if (type) {
    const wanted = lower(type);
    kept = kept.filter((n) => {
      const value = n.frontmatter.type;
      return lower(value === undefined || value === null ? "" : textForm(value)) === wanted;
    });
  }
  if (tag) kept = kept.filter((n) => noteTags(n).includes(tag));
  const entries = kept.slice(0, LIST_LIMIT).map((n) => ({
    path: n.rel_path,
    title: noteTitle(n),
    type: n.frontmatter.type ?? null,
    tags: noteTags(n),
  }));
  return { count: entries.length, truncated: kept.length > LIST_LIMIT, notes: entries };
}

/**
 * The keyword search, read in slices with the window's other work between them: a word
 * that few notes hold reads every body, a few hundred milliseconds in a large vault,
 * which would otherwise stop the reply's drawing as it streams.
 */
export async function searchVault(notes: readonly VaultNote[], input: SearchNotesInput): Promise<SearchResult> {
  const run = startSearch(notes, input.query);
  let hits: SearchHit[] | null;
  while ((hits = run.step(dueIn(SEARCH_SLICE_MS))) === null) await new Promise((r) => setTimeout(r, 0));
  const results = hits
    .slice(0, SEARCH_LIMIT)
    .map(({ note }) => ({
      path: note.rel_path,
      title: noteTitle(note),
      snippet: note.plain.slice(0, SNIPPET_LENGTH).trim(),
    }));
  return { count: results.length, results };
}

export function readNotes(byPath: ReadonlyMap<string, VaultNote>, input: ReadNotesInput): ReadResult {
  const found: ReadEntry[] = [];
  const missing: string[] = [];
  // A local model's call arrives unvalidated: tolerate a missing or odd `paths`.
  const paths: unknown[] = Array.isArray(input?.paths) ? input.paths : [];
  for (const p of paths) {
    const note = typeof p === "string" ? byPath.get(p) : undefined;
    if (note === undefined) {
      missing.push(String(p));
      continue;
    }
    if (found.length < READ_LIMIT) {
      found.push({ path: note.rel_path, title: noteTitle(note), frontmatter: note.frontmatter, content: note.body });
    }
  }
  return { notes: found, missing };
}

/** The vault tools over the given notes (already narrowed to the scope), keyed by name. */
export function vaultTools(notes: readonly VaultNote[]) {
  // The path map for read_notes, made on its first call and kept for the answer.
  let byPath: Map<string, VaultNote> | null = null;
  const pathMap = () => {
    if (byPath === null) {
      byPath = new Map();
      for (const n of notes) byPath.set(n.rel_path, n);
    }
    return byPath;
  };
  return {
    list_notes: tool({
      description:
        "List notes (a table of contents), optionally filtered by folder prefix, frontmatter type, or tag. Returns path, title, type and tags — not full content. Use this first to find which notes to read.",
      inputSchema: listNotesInput,
      execute: async (input: ListNotesInput) => listNotes(notes, input ?? {}),
    }),
    search_notes: tool({
      description:
        "Keyword search across the notes. Returns the best-matching notes (path, title, snippet). Use for specific terms; use list_notes to browse by structure.",
      inputSchema: searchNotesInput,
      execute: (input: SearchNotesInput) => searchVault(notes, input),
    }),
    read_notes: tool({
      description:
        "Read the full content of specific notes by their exact path (as returned by list_notes/search_notes). Read several at once.",
      inputSchema: readNotesInput,
      execute: async (input: ReadNotesInput) => readNotes(pathMap(), input),
    }),
  };
}

export type VaultTools = ReturnType<typeof vaultTools>;
