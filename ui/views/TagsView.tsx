// Tags: a cloud of every tag sized by use; selecting one lists its notes.
import { useMemo, useState } from "react";
import { Hash, Tag } from "lucide-react";
import { notesWithTag, tagCounts } from "../notes/note_index";
import type { VaultNote } from "../notes/types";
import { tagFontSize } from "./catalogue";
import { perNoteList } from "./memo";
import { NoteCardList, ViewFrame } from "./ViewFrame";

export interface TagsViewProps {
  notes: readonly VaultNote[];
  onOpenNote: (note: VaultNote) => void;
}

const cachedTagCounts = perNoteList(tagCounts);

export function TagsView({ notes, onOpenNote }: TagsViewProps) {
  const [selected, setSelected] = useState<string | null>(null);
  const counts = cachedTagCounts(notes);
  const largest = counts.length > 0 ? counts[0].count : 0;
  const tagged = useMemo(() => (selected === null ? [] : notesWithTag(notes, selected)), [notes, selected]);

  return (
    <ViewFrame mark={Tag} title="Tags" subtitle={`${counts.length} tags`} testId="view-tags">
      <div className="flex flex-wrap gap-2" data-testid="tag-cloud">
        {counts.map(({ tag, count }) => {
          const on = tag === selected;
          return (
            <button
              key={tag}
              type="button"
              aria-pressed={on}
              data-tag={tag}
              onClick={() => setSelected(on ? null : tag)}
              style={{ fontSize: on ? 12 : tagFontSize(count, largest) }}
              className={
                "flex items-center gap-1 rounded-full border px-3 py-1 transition " +
                (on
                  ? "border-navy bg-navy font-semibold text-gold"
                  : "border-slate-200 bg-white text-slate-700 hover:border-gold")
              }
            >
              <Hash size={11} className="opacity-40" aria-hidden="true" />
              <span>{tag}</span>
              <span className={on ? "text-gold-soft" : "text-slate-400"}>{count}</span>
            </button>
          );
        })}
      </div>
      <div className="mt-6">
        {selected === null ? (
          <p className="text-sm text-slate-500">Select a tag to list its notes.</p>
        ) : (
          <>
            <div className="mb-3 text-xs font-semibold tracking-wider text-slate-500 uppercase" data-testid="tag-summary">
              {tagged.length} note{tagged.length === 1 ? "" : "s"} tagged #{selected}
            </div>
            <NoteCardList notes={tagged} onOpenNote={onOpenNote} testId="tag-notes" />
          </>
        )}
      </div>
    </ViewFrame>
  );
}
