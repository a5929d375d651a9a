// Readers of the company's operating-system notes: the vision and mission, the Rocks
// (company objectives and each person's Rocks laddering up to them), the weekly
// scorecard, and counts over the whole vault. Notes are found by words in their paths
// and read line by line with fixed patterns; anything that does not match is skipped.
import { noteType } from "../notes/note_index";
import { lower } from "../notes/text";
import type { VaultNote } from "../notes/types";
import { perNoteList, type NoteList } from "./memo";

export interface Vision {
  purpose?: string;
  positioning?: string;
  promise?: string;
  exceptional: string[];
  notePath?: string;
}

export interface CompanyRock {
  id: string;
  desc: string;
  track?: string;
  ladderCount: number;
}

export interface PersonalRock {
  n: string;
  title: string;
  laddersTo: string[];
}

export interface PersonRocks {
  person: string;
  role: string;
  rocks: PersonalRock[];
}

export interface ScorecardRow {
  n: string;
  measurable: string;
  owner: string;
  target: string;
}

export interface Scorecard {
  notePath?: string;
  sections: { name: string; rows: ScorecardRow[] }[];
}

export interface VaultPulse {
  notesTotal: number;
  byType: { type: string; count: number }[];
  clientCount: number;
  productCount: number;
}

export const VISION_WORDS = "Vision and Mission";
export const CASCADE_WORDS = "Rocks - Company to Team";
export const ROCKS_WORDS = "Rocks";
export const SCORECARD_WORDS = "Weekly Scorecard";
export const MAX_EXCEPTIONAL = 4;

// Every path of a list lower-cased, once for the few notes looked for in it.
const lowerPaths = perNoteList((notes) => notes.map((n) => lower(n.rel_path)));

/** The first note, in load order, whose lower-cased path contains the lower-cased words. */
export function findNoteByPath(notes: NoteList, words: string): VaultNote | undefined {
  const needle = lower(words);
  const at = lowerPaths(notes).findIndex((path) => path.includes(needle));
  return at < 0 ? undefined : notes[at];
}

function lines(note: VaultNote): string[] {
  return note.body.split("\n").map((l) => l.trim());
}

/** The cells of a table line: split at "|", trimmed, the outer two pieces dropped. */
export function tableCells(line: string): string[] {
  return line.split("|").map((c) => c.trim()).slice(1, -1);
}

const HEADING = /^#{2,}\s+(.+)$/;
const QUOTE = /^>\s*(.*)$/;
const LIST_ITEM = /^[-*]\s+(.+)$/;
const DIGITS = /^\d+$/;

function unquote(text: string): string {
  let s = text;
  if (s.startsWith('"')) s = s.slice(1);
  if (s.endsWith('"')) s = s.slice(0, -1);
  return s.trim();
}

export function parseVision(notes: NoteList): Vision {
  const note = findNoteByPath(notes, VISION_WORDS);
  const vision: Vision = { exceptional: [] };
  if (!note) return vision;
  vision.notePath = note.rel_path;
  let section = "";
  for (const line of lines(note)) {
    const heading = HEADING.exec(line);
    if (heading) {
      section = lower(heading[1]);
      continue;
    }
    const quote = QUOTE.exec(line);
    if (quote) {
      const text = unquote(quote[1]);
      if (text === "") continue; // the blank line inside a quote block
      if (section.includes("purpose") && vision.purpose === undefined) vision.purpose = text;
      else if (section.includes("positioning") && vision.positioning === undefined) vision.positioning = text;
      else if (section.includes("promise") && vision.promise === undefined) vision.promise = text;
      continue;
    }
    const item = LIST_ITEM.exec(line);
    if (item && section.includes("exceptional") && vision.exceptional.length < MAX_EXCEPTIONAL) {
      vision.exceptional.push(item[1].replaceAll("**", ""));
    }
  }
  return vision;
}

// "### Ann Lee — Head of Sales (3 Rocks)": exactly three hashes, the person up to the
// first dash (em dash or hyphen), the role after it.
const PERSON_HEADING = /^###\s+([^—-]*?)\s*[—-]\s*(.*)$/;
const ROCK_COUNT = /\(\s*\d+\s*rocks?\s*\)/i;
const OBJECTIVE = /O[1-6](?!\d)/g;

export function parseRockCascade(notes: NoteList): PersonRocks[] {
  const note = findNoteByPath(notes, CASCADE_WORDS);
  if (!note) return [];
  const people: PersonRocks[] = [];
  let current: PersonRocks | undefined;
  for (const line of lines(note)) {
    const heading = PERSON_HEADING.exec(line);
    if (heading) {
      current = { person: heading[1].trim(), role: heading[2].replace(ROCK_COUNT, "").trim(), rocks: [] };
      people.push(current);
      continue;
    }
    if (!current || !line.startsWith("|")) continue;
    const cells = tableCells(line);
    if (cells.length < 3 || !DIGITS.test(cells[0])) continue;
    const bold = /\*\*(.+?)\*\*/.exec(cells[1]);
    const title = bold ? bold[1].trim() : cells[1].split("—")[0].trim();
    if (title === "") continue;
    current.rocks.push({ n: cells[0], title, laddersTo: cells[cells.length - 1].match(OBJECTIVE) ?? [] });
  }
  return people.filter((p) => p.rocks.length > 0);
}

// "- **O1** — Win ten new clients *(Growth)*"
const COMPANY_ROCK = /^[-*]\s*\*\*(O[1-6])\*\*\s*[—-]\s*(.+)$/;
const TRACK = /\s*([*_])\(([^()]*)\)\1$/;

export function parseCompanyRocks(notes: NoteList, cascade: readonly PersonRocks[]): CompanyRock[] {
  const note = findNoteByPath(notes, CASCADE_WORDS) ?? findNoteByPath(notes, ROCKS_WORDS);
  if (!note) return [];
  const rocks: CompanyRock[] = [];
  const seen = new Set<string>();
  for (const line of lines(note)) {
    const m = COMPANY_ROCK.exec(line);
    if (!m || seen.has(m[1])) continue;
    seen.add(m[1]);
    let text = m[2];
    let track: string | undefined;
    const t = TRACK.exec(text);
    if (t) {
      track = t[2].trim();
      text = text.slice(0, t.index);
    }
    text = text.replaceAll("**", "").trim();
    if (text.endsWith(".")) text = text.slice(0, -1);
    rocks.push({ id: m[1], desc: text.trim(), track, ladderCount: ladderedTo(cascade, m[1]).length });
  }
  return rocks;
}

/**
 * The personal Rocks that ladder up to a company Rock, as person and Rock, in cascade
 * order. A Rock naming the same objective twice is one Rock.
 */
export function ladderedTo(cascade: readonly PersonRocks[], id: string): { person: string; rock: PersonalRock }[] {
  const out: { person: string; rock: PersonalRock }[] = [];
  for (const p of cascade) for (const rock of p.rocks) if (rock.laddersTo.includes(id)) out.push({ person: p.person, rock });
  return out;
}

export function parseScorecard(notes: NoteList): Scorecard {
  const note = findNoteByPath(notes, SCORECARD_WORDS);
  if (!note) return { sections: [] };
  const sections: Scorecard["sections"] = [];
  let current: Scorecard["sections"][number] | undefined;
  for (const line of lines(note)) {
    const heading = HEADING.exec(line);
    if (heading) {
      const name = heading[1].replaceAll("**", "").trim();
      const key = lower(name);
      current = key.includes("section") || key.includes("track") ? { name, rows: [] } : undefined;
      if (current) sections.push(current);
      continue;
    }
    if (!current || !line.startsWith("|")) continue;
    const cells = tableCells(line);
    if (cells.length < 4 || !DIGITS.test(cells[0])) continue;
    current.rows.push({
      n: cells[0],
      measurable: cells[1].replaceAll("**", "").trim(),
      owner: cells[2],
      target: cells[3].replaceAll("**", "").trim(),
    });
  }
  return { notePath: note.rel_path, sections: sections.filter((s) => s.rows.length > 0) };
}

export function vaultPulse(notes: NoteList): VaultPulse {
  const counts = new Map<string, number>();
  for (const note of notes) {
    const type = noteType(note) ?? "untyped";
    counts.set(type, (counts.get(type) ?? 0) + 1);
  }
  // Map order is first appearance, and the sort is stable: ties keep it.
  const byType = [...counts].map(([type, count]) => ({ type, count })).sort((a, b) => b.count - a.count);
  return {
    notesTotal: notes.length,
    byType,
    clientCount: counts.get("client") ?? 0,
    productCount: counts.get("product") ?? 0,
  };
}

/** A bar's length: the count as a whole percentage of the largest count. */
export function barPercent(count: number, largest: number): number {
  return largest > 0 ? Math.round((count / largest) * 100) : 0;
}

export interface BusinessOs {
  vision: Vision;
  cascade: PersonRocks[];
  companyRocks: CompanyRock[];
  scorecard: Scorecard;
  pulse: VaultPulse;
}

/** Everything the cockpit reads, once per note list. */
export const businessOs: (notes: NoteList) => BusinessOs = perNoteList((notes) => {
  const cascade = parseRockCascade(notes);
  return {
    vision: parseVision(notes),
    cascade,
    companyRocks: parseCompanyRocks(notes, cascade),
    scorecard: parseScorecard(notes),
    pulse: vaultPulse(notes),
  };
});
