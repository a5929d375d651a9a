// Reviews: every note with a review date, by how soon it is due, with its reviewer.
import { useState } from "react";
import { ClipboardList } from "lucide-react";
import { withoutMd } from "../notes/note_index";
import type { VaultNote } from "../notes/types";
import { dueText, reviewSchedule, localToday, type ReviewBucket, type ReviewItem } from "./schedule";
import { ViewFrame } from "./ViewFrame";
import { WindowedList } from "./windowing";

export interface ReviewsViewProps {
  notes: readonly VaultNote[];
  onOpenNote: (note: VaultNote) => void;
  /** Today as year-month-day; the current local date when the view is shown, unless given. */
  today?: string;
}

/** A review card's height plus the gap under it. */
export const REVIEW_ROW = 68;

const DUE_COLOURS: Record<ReviewBucket, string> = {
  overdue: "text-red-600",
  soon: "text-amber-600",
  upcoming: "text-slate-500",
};

function ReviewCard({ item, onOpenNote }: { item: ReviewItem; onOpenNote: (note: VaultNote) => void }) {
  return (
    <button
      type="button"
      onClick={() => onOpenNote(item.note)}
      data-testid="review-card"
      data-path={item.note.rel_path}
      className="flex h-[60px] w-full items-center gap-4 rounded-xl border border-slate-200 bg-white px-4 text-left transition hover:border-gold hover:shadow-sm"
    >
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm leading-5 font-medium text-slate-900">{item.note.name}</span>
        <span className="block truncate text-xs leading-4 text-slate-500">{withoutMd(item.note.rel_path)}</span>
      </span>
      <span className="flex shrink-0 flex-col items-end text-xs leading-4">
        {item.reviewer !== undefined && (
          <span className="max-w-[140px] truncate text-slate-600" data-testid="reviewer">
            {item.reviewer}
          </span>
        )}
        <span className={"font-semibold " + DUE_COLOURS[item.bucket]} data-testid="due">
          {dueText(item.daysUntil)}
        </span>
        <span className="text-slate-400">{item.reviewDate}</span>
      </span>
    </button>
  );
}

function Counter({ label, value, colour, testId }: { label: string; value: number; colour: string; testId: string }) {
  return (
    <div className="rounded-xl border border-slate-200 bg-white px-4 py-3" data-testid={testId}>
      <div className={"text-2xl font-bold " + colour}>{value}</div>
      <div className="text-[10px] font-semibold tracking-wider text-slate-500 uppercase">{label}</div>
    </div>
  );
}

export function ReviewsView({ notes, onOpenNote, today }: ReviewsViewProps) {
  const [shownOn] = useState(() => today ?? localToday());
  const items = reviewSchedule(notes, today ?? shownOn);
  const overdue = items.filter((i) => i.bucket === "overdue");
  const soon = items.filter((i) => i.bucket === "soon");
  const upcoming = items.filter((i) => i.bucket === "upcoming");
  const unassigned = items.filter((i) => i.reviewer === undefined);
  const sections: [string, string, ReviewItem[]][] = [
    ["Overdue", "overdue", overdue],
    ["Due soon (next 7 days)", "soon", soon],
    ["Upcoming", "upcoming", upcoming],
    ["Flagged but unassigned", "unassigned", unassigned],
  ];

  return (
    <ViewFrame mark={ClipboardList} title="Reviews" subtitle="what needs attention" testId="view-reviews">
      {items.length === 0 ? (
        <p className="text-sm text-slate-500" data-testid="reviews-empty">
          No notes are flagged for review yet. Add a <code className="code-chip">review_date</code> to a note's
          frontmatter to track it here.
        </p>
      ) : (
        <>
          <div className="mb-6 grid grid-cols-4 gap-3">
            <Counter label="Overdue" value={overdue.length} colour="text-red-600" testId="count-overdue" />
            <Counter label="Due soon" value={soon.length} colour="text-amber-600" testId="count-soon" />
            <Counter label="Upcoming" value={upcoming.length} colour="text-navy" testId="count-upcoming" />
            <Counter label="Unassigned" value={unassigned.length} colour="text-slate-400" testId="count-unassigned" />
          </div>
          {sections
            .filter(([, , list]) => list.length > 0)
            .map(([title, id, list]) => (
              <section key={id} className="mb-6" data-testid={"reviews-" + id}>
                <h2 className="mb-3 text-xs font-bold tracking-wider text-navy uppercase">
                  {title} ({list.length})
                </h2>
                <WindowedList
                  items={list}
                  rowHeight={REVIEW_ROW}
                  itemKey={(i) => i.note.abs_path}
                  render={(i) => <ReviewCard item={i} onOpenNote={onOpenNote} />}
                />
              </section>
            ))}
        </>
      )}
    </ViewFrame>
  );
}
