// The quick switcher: a modal search field that jumps to a note by name. A blank query lists
// the first notes in load order; otherwise the keyword search ranks them. While it is open,
// Escape, Up, Down and Enter act on it from anywhere in the window.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { CornerDownLeft, Search } from "lucide-react";
import { EmptyState } from "../kit/EmptyState";
import type { VaultNote } from "../notes/types";
import { backdropBlurAllowed, watchBlurFrames } from "../kit/gpu";
import { useRowsInSight } from "../kit/rows_in_sight";
import { useSearch } from "./use_search";

export interface QuickSwitcherProps {
  notes: readonly VaultNote[];
  onOpen: (note: VaultNote) => void;
  onClose: () => void;
}

/** How many notes a blank query lists. */
export const BLANK_QUERY_ROWS = 20;

/** Rows that fill the list's greatest height (half the window), with one to spare: no row is shorter than 36 px. */
function rowsInSight(): number {
  return Math.ceil((0.5 * (typeof window === "undefined" ? 1080 : window.innerHeight)) / 36) + 1;
}

/** The least width and height of a card whose shadow is drawn from its picture (see .sliced-shadow-2xl in styles.css). */
const SLICED_SHADOW_MIN_PX = 182;

function displayPath(relPath: string): string {
  return relPath.endsWith(".md") ? relPath.slice(0, -3) : relPath;
}

export function QuickSwitcher({ notes, onOpen, onClose }: QuickSwitcherProps) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const rowRefs = useRef<(HTMLLIElement | null)[]>([]);

  const search = useSearch(notes, query);
  const blank = query.trim() === "";
  const rows = useMemo(
    () => (blank ? notes.slice(0, BLANK_QUERY_ROWS) : search.hits.map((hit) => hit.note)),
    [notes, blank, search.hits],
  );
  const index = rows.length === 0 ? 0 : Math.min(selected, rows.length - 1);
  const { drawn, drawAll, drawInSight } = useRowsInSight(rows, rowsInSight());

  useEffect(() => {
    inputRef.current?.focus();
  }, []);

  // The latest rows and selection for the window's key handler.
  const live = useRef({ rows, index, drawn: drawn.length, drawAll, onOpen, onClose, search });
  live.current = { rows, index, drawn: drawn.length, drawAll, onOpen, onClose, search };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { rows, index, drawn, drawAll, onOpen, onClose } = live.current;
      switch (e.key) {
        case "Escape":
          e.preventDefault();
          onClose();
          break;
        case "ArrowDown":
          e.preventDefault();
          if (index + 1 >= drawn) drawAll();
          setSelected(Math.min(index + 1, Math.max(0, rows.length - 1)));
          break;
        case "ArrowUp":
          e.preventDefault();
          setSelected(Math.max(index - 1, 0));
          break;
        case "Enter": {
          e.preventDefault();
          // A query still being read is read to the end: Enter opens its own hit.
          const { search } = live.current;
          const note = search.searching ? search.finish()[index]?.note : rows[index];
          if (note) {
            onOpen(note);
            onClose();
          }
          break;
        }
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // Keep the selected row in view with the least movement.
  useEffect(() => {
    rowRefs.current[index]?.scrollIntoView?.({ block: "nearest" });
  }, [index, rows]);

  const open = (note: VaultNote) => {
    onOpen(note);
    onClose();
  };

  // The backdrop is the navy tint with a slight blur where a graphics processor draws the
  // window. A software compositor has to redo a whole-window backdrop blur for every frame
  // the card changes (each keystroke, each caret blink) — hundreds of milliseconds per key
  // even on an empty vault — so there, or wherever the blur is seen to slow the frames,
  // the tint stands alone.
  const [blur, setBlur] = useState(backdropBlurAllowed);
  useEffect(() => (blur ? watchBlurFrames(() => setBlur(false)) : undefined), [blur]);

  // The card's shadow is drawn from a picture once the card is large enough for it, and as
  // a box-shadow until then: the two look the same.
  const cardRef = useRef<HTMLDivElement>(null);
  const [sliced, setSliced] = useState(false);
  useLayoutEffect(() => {
    const card = cardRef.current;
    if (!card || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() =>
      setSliced(card.offsetWidth >= SLICED_SHADOW_MIN_PX && card.offsetHeight >= SLICED_SHADOW_MIN_PX),
    );
    observer.observe(card);
    return () => observer.disconnect();
  }, []);
  return (
    <div
      className={`fixed inset-0 z-50 flex items-start justify-center bg-navy/40 px-4 pt-[12vh] ${blur ? "backdrop-blur-sm" : ""}`}
      data-testid="quick-switcher"
      data-backdrop={blur ? "blur" : "tint"}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        className={`relative w-full max-w-[36rem] ${sliced ? "sliced-shadow-2xl" : ""}`}
        data-shadow={sliced ? "sliced" : "box"}
      >
        <div
          ref={cardRef}
          role="dialog"
          aria-modal="true"
          aria-label="Quick switcher"
          className={`relative overflow-hidden rounded-2xl border border-slate-200 bg-white ${sliced ? "" : "shadow-2xl"}`}
          data-testid="quick-switcher-card"
        >
          <div className="flex items-center gap-3 border-b border-slate-100 px-4 py-3">
            <Search size={18} className="shrink-0 text-slate-400" aria-hidden="true" />
            <input
              ref={inputRef}
              value={query}
              onChange={(e) => {
                setQuery(e.target.value);
                setSelected(0);
                drawInSight();
              }}
              placeholder="Jump to a note…"
              aria-label="Jump to a note"
              className="min-w-0 flex-1 bg-transparent text-[15px] text-slate-900 outline-none placeholder:text-slate-400"
              spellCheck={false}
              autoComplete="off"
              data-testid="quick-switcher-input"
            />
            <kbd className="shrink-0 rounded-md border border-slate-200 bg-slate-50 px-1.5 py-0.5 font-sans text-[10px] font-semibold tracking-wide text-slate-400">
              ESC
            </kbd>
          </div>
          <div
            className="max-h-[50vh] overflow-y-auto"
            data-testid="quick-switcher-list"
            aria-busy={search.searching || undefined}
            onScroll={drawAll}
          >
            {rows.length === 0 && !search.searching ? (
              <EmptyState
                mark="shy"
                title={`No notes match “${query}”`}
                body="Try fewer or different words — search looks across note titles and folder paths."
              />
            ) : (
              <ul role="listbox" aria-label="Notes" className="py-1.5">
                {drawn.map((note, i) => {
                  const isSelected = i === index;
                  return (
                    <li
                      key={note.abs_path}
                      ref={(el) => {
                        rowRefs.current[i] = el;
                      }}
                      role="option"
                      aria-selected={isSelected}
                      data-testid="quick-switcher-row"
                      data-selected={isSelected ? "" : undefined}
                      onMouseMove={() => {
                        if (!isSelected) setSelected(i);
                      }}
                      onClick={() => open(note)}
                      className={`mx-1.5 flex cursor-pointer items-center gap-3 rounded-lg px-3 py-2 ${
                        isSelected ? "bg-gold-soft/60" : ""
                      }`}
                    >
                      <div className="min-w-0 flex-1">
                        <div className="truncate text-sm font-medium text-navy">{note.name}</div>
                        <div className="truncate text-xs text-slate-500">{displayPath(note.rel_path)}</div>
                      </div>
                      {isSelected && (
                        <CornerDownLeft
                          size={14}
                          className="shrink-0 text-slate-500"
                          aria-hidden="true"
                          data-testid="quick-switcher-enter-mark"
                        />
                      )}
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
