// The frame shared by the vault views: a full-height scrolling pane with a sticky header
// bar (the window's drag region) holding the view's mark, title and subtitle.
import { useRef, type ComponentType, type ReactNode } from "react";
import { ChevronRight } from "lucide-react";
import { withoutMd } from "../notes/note_index";
import type { VaultNote } from "../notes/types";
import { ScrollPane, WindowedList } from "./windowing";

export type ViewMark = ComponentType<{ size?: number; className?: string; "aria-hidden"?: boolean }>;

export interface ViewFrameProps {
  mark: ViewMark;
  title: string;
  subtitle?: ReactNode;
  children?: ReactNode;
  /** Extra controls at the right of the header bar. */
  actions?: ReactNode;
  /** The content's widest extent (64 rem unless given). */
  maxWidth?: string;
  testId?: string;
}

export function ViewFrame({ mark: Mark, title, subtitle, children, actions, maxWidth, testId }: ViewFrameProps) {
  const pane = useRef<HTMLDivElement>(null);
  return (
    <div ref={pane} className="thin-scroll relative h-full overflow-y-auto" data-testid={testId}>
      <header
        data-drag-region=""
        className="sticky top-0 z-10 flex h-14 items-center gap-2 border-b border-slate-200 bg-white/85 px-6 backdrop-blur"
      >
        <Mark size={16} className="shrink-0 text-gold" aria-hidden={true} />
        <h1 className="shrink-0 text-[13px] font-bold tracking-wider text-navy uppercase">{title}</h1>
        {subtitle !== undefined && subtitle !== null && subtitle !== "" && (
          <span className="truncate text-[13px] text-slate-500" data-testid="view-subtitle">
            · {subtitle}
          </span>
        )}
        {actions && <div className="ml-auto flex shrink-0 items-center gap-1">{actions}</div>}
      </header>
      <ScrollPane.Provider value={pane}>
        <div className="mx-auto w-full px-6 py-6" style={{ maxWidth: maxWidth ?? "64rem" }}>
          {children}
        </div>
      </ScrollPane.Provider>
    </div>
  );
}

/** A note card's full height (56 px) plus the gap under it, for windowed lists. */
export const NOTE_CARD_ROW = 64;

export function NoteCard({ note, onOpenNote }: { note: VaultNote; onOpenNote: (note: VaultNote) => void }) {
  return (
    <button
      type="button"
      onClick={() => onOpenNote(note)}
      data-testid="note-card"
      data-path={note.rel_path}
      className="group flex h-14 w-full items-center gap-3 rounded-xl border border-slate-200 bg-white px-4 text-left transition hover:border-gold hover:shadow-sm"
    >
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm leading-5 font-medium text-slate-900">{note.name}</span>
        <span className="block truncate text-xs leading-4 text-slate-500">{withoutMd(note.rel_path)}</span>
      </span>
      <ChevronRight size={16} className="shrink-0 text-slate-300 group-hover:text-navy" aria-hidden="true" />
    </button>
  );
}

/** A column of note cards; a long one draws only what is on screen. */
export function NoteCardList({
  notes,
  onOpenNote,
  testId,
}: {
  notes: readonly VaultNote[];
  onOpenNote: (note: VaultNote) => void;
  testId?: string;
}) {
  return (
    <WindowedList
      items={notes}
      rowHeight={NOTE_CARD_ROW}
      itemKey={(n) => n.abs_path}
      render={(n) => <NoteCard note={n} onOpenNote={onOpenNote} />}
      testId={testId}
    />
  );
}
