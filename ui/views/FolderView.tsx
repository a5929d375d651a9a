// A folder: breadcrumbs, tiles for its subfolders (with the notes below each) and its
// own notes.
import { Folder } from "lucide-react";
import type { VaultNote } from "../notes/types";
import { folderContents, folderCrumbs } from "./catalogue";
import { NoteCardList, ViewFrame } from "./ViewFrame";

export interface FolderViewProps {
  notes: readonly VaultNote[];
  /** Relative folder path, "" for the vault's top level. */
  folderPath: string;
  onOpenNote: (note: VaultNote) => void;
  onOpenFolder: (folderPath: string) => void;
}

export function FolderView({ notes, folderPath, onOpenNote, onOpenFolder }: FolderViewProps) {
  const { subfolders, notes: own } = folderContents(notes, folderPath);
  const crumbs = folderCrumbs(folderPath);
  const title = crumbs.length > 0 ? crumbs[crumbs.length - 1].name : "Vault";
  const prefix = folderPath === "" ? "" : folderPath + "/";
  return (
    <ViewFrame
      mark={Folder}
      title={title}
      subtitle={`${own.length} notes · ${subfolders.length} folders`}
      testId="view-folder"
    >
      <nav aria-label="Breadcrumbs" className="mb-5 flex flex-wrap items-center gap-1 text-[13px] text-slate-500" data-testid="breadcrumbs">
        <button type="button" onClick={() => onOpenFolder("")} className="rounded px-1 py-0.5 hover:bg-slate-100 hover:text-navy">
          Vault
        </button>
        {crumbs.map((c) => (
          <span key={c.path} className="flex min-w-0 items-center gap-1">
            <span className="text-slate-300">/</span>
            <button
              type="button"
              onClick={() => onOpenFolder(c.path)}
              aria-current={c.path === folderPath ? "page" : undefined}
              className="truncate rounded px-1 py-0.5 hover:bg-slate-100 hover:text-navy aria-[current=page]:font-semibold aria-[current=page]:text-navy"
            >
              {c.name}
            </button>
          </span>
        ))}
      </nav>
      {subfolders.length > 0 && (
        <div className="mb-6 grid grid-cols-2 gap-3 sm:grid-cols-3" data-testid="subfolders">
          {subfolders.map((f) => (
            <button
              key={f.name}
              type="button"
              onClick={() => onOpenFolder(prefix + f.name)}
              data-folder={f.name}
              className="flex min-w-0 items-center gap-3 rounded-xl border border-slate-200 bg-white px-4 py-3 text-left transition hover:border-gold hover:shadow-sm"
            >
              <Folder size={18} className="shrink-0 text-gold" aria-hidden="true" />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-semibold text-slate-900">{f.name}</span>
                <span className="block text-xs text-slate-500">{f.count} notes</span>
              </span>
            </button>
          ))}
        </div>
      )}
      <NoteCardList notes={own} onOpenNote={onOpenNote} testId="folder-notes" />
    </ViewFrame>
  );
}
