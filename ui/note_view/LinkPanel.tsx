// The note's backlinks and outgoing links as two lists of buttons.
import type { VaultNote } from "../notes/types";

export interface LinkPanelProps {
  backlinks: readonly VaultNote[];
  outgoing: readonly VaultNote[];
  onOpenNote: (note: VaultNote) => void;
}

function LinkSection({ title, notes, onOpenNote }: { title: string; notes: readonly VaultNote[]; onOpenNote: (note: VaultNote) => void }) {
  return (
    <section>
      <h3 className="mb-1.5 text-[11px] font-bold uppercase tracking-wider text-slate-500">{title}</h3>
      <ul className="space-y-0.5">
        {notes.map((note) => (
          <li key={note.abs_path}>
            <button
              type="button"
              onClick={() => onOpenNote(note)}
              className="w-full rounded-lg px-2 py-1.5 text-left hover:bg-slate-100"
            >
              <span className="block truncate text-sm font-semibold text-navy">{note.name}</span>
              <span className="block truncate text-[11px] text-slate-400">{note.rel_path.replace(/\.md$/i, "")}</span>
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function LinkPanel({ backlinks, outgoing, onOpenNote }: LinkPanelProps) {
  if (backlinks.length === 0 && outgoing.length === 0) return null;
  return (
    <div className="space-y-5">
      {backlinks.length > 0 && (
        <LinkSection title={"Linked from (" + backlinks.length + ")"} notes={backlinks} onOpenNote={onOpenNote} />
      )}
      {outgoing.length > 0 && (
        <LinkSection title={"Links to (" + outgoing.length + ")"} notes={outgoing} onOpenNote={onOpenNote} />
      )}
    </div>
  );
}
