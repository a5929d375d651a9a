// Housekeeping: look-alike top-level folders, empty notes and notes lacking front matter.
import type { ReactNode } from "react";
import { AlertTriangle, Folder, Wrench } from "lucide-react";
import { duplicateFolders } from "../notes/note_index";
import type { VaultNote } from "../notes/types";
import { housekeeping, MAX_MISSING_FRONTMATTER } from "./catalogue";
import { perNoteList } from "./memo";
import { NoteCardList, ViewFrame } from "./ViewFrame";

export interface HousekeepingViewProps {
  notes: readonly VaultNote[];
  onOpenNote: (note: VaultNote) => void;
  onOpenFolder: (folderPath: string) => void;
}

const cachedDuplicates = perNoteList(duplicateFolders);

function Section({ title, icon, testId, children }: { title: string; icon?: ReactNode; testId: string; children: ReactNode }) {
  return (
    <section className="mb-8" data-testid={testId}>
      <h2 className="mb-3 flex items-center gap-2 text-xs font-bold tracking-wider text-navy uppercase">
        {icon}
        {title}
      </h2>
      {children}
    </section>
  );
}

export function HousekeepingView({ notes, onOpenNote, onOpenFolder }: HousekeepingViewProps) {
  const groups = cachedDuplicates(notes);
  const { empty, missing } = housekeeping(notes);
  return (
    <ViewFrame mark={Wrench} title="Housekeeping" subtitle="vault health" testId="view-housekeeping">
      <Section
        title={`Possible duplicate folders (${groups.length})`}
        icon={<AlertTriangle size={14} className="text-amber-500" aria-hidden="true" />}
        testId="duplicate-folders"
      >
        {groups.length === 0 ? (
          <p className="text-sm text-slate-500">None detected. 🎉</p>
        ) : (
          <div className="space-y-3">
            {groups.map((g) => (
              <div key={g.key} className="rounded-xl border border-amber-200 bg-amber-50 p-4" data-key={g.key}>
                <div className="mb-2 text-sm font-semibold text-amber-900">Looks like the same area</div>
                <div className="flex flex-wrap gap-2">
                  {g.folders.map((f) => (
                    <button
                      key={f.name}
                      type="button"
                      onClick={() => onOpenFolder(f.name)}
                      data-folder={f.name}
                      className="flex items-center gap-2 rounded-lg border border-amber-200 bg-white px-3 py-1.5 text-sm text-slate-800 hover:border-gold"
                    >
                      <Folder size={14} className="text-amber-500" aria-hidden="true" />
                      <span className="font-medium">{f.name}</span>
                      <span className="text-xs text-slate-500">{f.count} notes</span>
                    </button>
                  ))}
                </div>
              </div>
            ))}
          </div>
        )}
      </Section>
      <Section title={`Empty notes (${empty.length})`} testId="empty-notes">
        {empty.length === 0 ? (
          <p className="text-sm text-slate-500">None.</p>
        ) : (
          <NoteCardList notes={empty} onOpenNote={onOpenNote} />
        )}
      </Section>
      <Section title={`Missing frontmatter (${missing.length})`} testId="missing-frontmatter">
        <p className="mb-3 text-sm text-slate-500">
          Notes without a <code className="code-chip">type</code>, <code className="code-chip">status</code>, or any
          tags.
        </p>
        <NoteCardList notes={missing.slice(0, MAX_MISSING_FRONTMATTER)} onOpenNote={onOpenNote} />
      </Section>
    </ViewFrame>
  );
}
