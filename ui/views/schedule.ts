// The review schedule and the person plans: two readings of front-matter conventions
// across the vault, shared by the Reviews, People and Business OS views.
import { textForm } from "../notes/frontmatter";
import { noteType } from "../notes/note_index";
import { compareLocale, lower } from "../notes/text";
import type { VaultNote, YamlValue } from "../notes/types";
import { isBlankValue, perNoteList, perNoteListAnd, type NoteList } from "./memo";

export type ReviewBucket = "overdue" | "soon" | "upcoming";

export interface ReviewItem {
  note: VaultNote;
  /** Year-month-day, the first ten characters of `review_date`. */
  reviewDate: string;
  /** Lower-cased; undefined when nobody is named. */
  reviewer: string | undefined;
  bucket: ReviewBucket;
  /** Whole days from today to the review date, negative when past. */
  daysUntil: number;
}

export const DAY_MS = 86_400_000;
/** Reviews this many days ahead or fewer are "soon". */
export const SOON_DAYS = 7;

const YMD = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * Local midnight of a year-month-day text, or undefined when the text is not a real
 * calendar date (2026-02-30 is refused rather than rolled over into March).
 */
export function localMidnight(ymd: string): Date | undefined {
  const m = YMD.exec(ymd);
  if (!m) return undefined;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const d = new Date(2000, 0, 1);
  d.setFullYear(year, month - 1, day); // setFullYear keeps years below 100 as written
  d.setHours(0, 0, 0, 0);
  if (d.getFullYear() !== year || d.getMonth() !== month - 1 || d.getDate() !== day) return undefined;
  return d;
}

/**
 * Today's date on the user's own calendar, as year-month-day. Review dates are calendar
 * days read as local midnights, so today must be the local day too: the UTC date would
 * be yesterday or tomorrow for hours every day away from UTC.
 */
export function localToday(now: Date = new Date()): string {
  const pad = (n: number, w = 2) => String(n).padStart(w, "0");
  return `${pad(now.getFullYear(), 4)}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

function reviewerOf(value: YamlValue | undefined): string | undefined {
  if (isBlankValue(value)) return undefined;
  const text = lower(textForm(value)).trim();
  return text === "" ? undefined : text;
}

function computeSchedule(notes: NoteList, today: string): ReviewItem[] {
  const start = localMidnight(today.slice(0, 10));
  if (start === undefined) return [];
  const items: ReviewItem[] = [];
  // Days from today by review date: a vault's notes share far fewer dates than notes.
  const days = new Map<string, number | null>();
  for (const note of notes) {
    const value = note.frontmatter.review_date;
    if (isBlankValue(value)) continue;
    const reviewDate = textForm(value).slice(0, 10);
    let daysUntil = days.get(reviewDate);
    if (daysUntil === undefined) {
      const date = localMidnight(reviewDate);
      // Rounded: a day that gains or loses an hour to daylight saving is still one day.
      daysUntil = date === undefined ? null : Math.round((date.getTime() - start.getTime()) / DAY_MS);
      days.set(reviewDate, daysUntil);
    }
    if (daysUntil === null) continue;
    const bucket: ReviewBucket = daysUntil < 0 ? "overdue" : daysUntil <= SOON_DAYS ? "soon" : "upcoming";
    items.push({ note, reviewDate, reviewer: reviewerOf(note.frontmatter.reviewer), bucket, daysUntil });
  }
  // Array.prototype.sort is stable: equal dates keep load order.
  return items.sort((a, b) => (a.reviewDate < b.reviewDate ? -1 : a.reviewDate > b.reviewDate ? 1 : 0));
}

/** Every note with a readable `review_date`, earliest first, bucketed against today. */
export const reviewSchedule: (notes: NoteList, today: string) => ReviewItem[] = perNoteListAnd(computeSchedule);

/** The due text of a review: "3d overdue", "due today", "in 5d". */
export function dueText(daysUntil: number): string {
  if (daysUntil < 0) return `${-daysUntil}d overdue`;
  if (daysUntil === 0) return "due today";
  return `in ${daysUntil}d`;
}

// ---- person plans ----------------------------------------------------------------

export interface OwnedNote {
  title: string;
  path: string;
  type: string;
  area: string;
}

export interface PersonPlan {
  name: string;
  role: string;
  team: string;
  reportsTo: string | undefined;
  notePath: string;
  owned: OwnedNote[];
}

const WIKI_LINK = /\[\[([^\]]*)\]\]/g;

/**
 * A person named in front matter, as plain text: one leading and one trailing straight
 * quote removed, each wiki link replaced by its target, trimmed.
 */
export function cleanPersonRef(text: string): string {
  let s = text;
  if (s.startsWith('"') || s.startsWith("'")) s = s.slice(1);
  if (s.endsWith('"') || s.endsWith("'")) s = s.slice(0, -1);
  s = s.replace(WIKI_LINK, (_, inner: string) => inner.split("|")[0]);
  return s.trim();
}

function optionalText(value: YamlValue | undefined): string {
  return value === undefined || value === null ? "" : textForm(value);
}

/** The text of the body's first level-1 heading, if any. */
export function firstHeading(body: string): string | undefined {
  const m = /^#[ \t]+(\S.*)$/m.exec(body);
  return m ? m[1].trim() : undefined;
}

function computePlans(notes: NoteList): PersonPlan[] {
  const plans: PersonPlan[] = [];
  const byName = new Map<string, PersonPlan>();
  for (const note of notes) {
    const fm = note.frontmatter;
    if (fm.type !== "person-plan" || isBlankValue(fm.person)) continue;
    const name = cleanPersonRef(textForm(fm.person));
    if (name === "") continue; // "[[]]" names nobody
    const manager = isBlankValue(fm.reports_to) ? "" : cleanPersonRef(textForm(fm.reports_to));
    const plan: PersonPlan = {
      name,
      role: optionalText(fm.role),
      team: optionalText(fm.team),
      reportsTo: manager === "" || lower(manager) === "board" ? undefined : manager,
      notePath: note.rel_path,
      owned: [],
    };
    plans.push(plan);
    byName.set(lower(name), plan); // a later plan for the same name takes over
  }
  if (byName.size > 0) {
    for (const note of notes) {
      const owner = note.frontmatter.owner;
      if (isBlankValue(owner)) continue;
      const plan = byName.get(lower(cleanPersonRef(textForm(owner))));
      if (plan === undefined || plan.notePath === note.rel_path || note.frontmatter.type === "person-plan") continue;
      plan.owned.push({
        title: firstHeading(note.body) ?? note.name,
        path: note.rel_path,
        type: noteType(note) ?? "note",
        area: note.rel_path.split("/")[0],
      });
    }
  }
  for (const plan of plans) plan.owned.sort((a, b) => compareLocale(a.area, b.area) || compareLocale(a.title, b.title));
  return plans.sort((a, b) => compareLocale(a.name, b.name));
}

/** The person plans of the vault, by name, each with the notes that name it as owner. */
export const personPlans: (notes: NoteList) => PersonPlan[] = perNoteList(computePlans);

/** The part of a name before its first blank ("Ann" of "Ann Lee"). */
export function firstName(name: string): string {
  return name.split(" ")[0];
}
