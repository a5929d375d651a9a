// The note page: a sticky header with the folder path, favourite star and Edit button;
// the title, front-matter card and rendered body; beside them (on wide windows) the
// outline, the link lists and the connections graph.
import { useRef } from "react";
import { Folder, Pencil, Star } from "lucide-react";
import { noteTitle } from "../notes/note_index";
import type { LinkIndex, VaultNote } from "../notes/types";
import { ConnectionsGraph } from "./ConnectionsGraph";
import { DrawGuard } from "./DrawGuard";
import { FrontMatterCard } from "./FrontMatterCard";
import { LinkPanel } from "./LinkPanel";
import { NoteBody } from "./NoteBody";
import { PageOutline } from "./PageOutline";

export interface NoteViewProps {
  note: VaultNote;
  vaultPath: string;
  linkIndex: LinkIndex;
  backlinks: readonly VaultNote[];
  outgoing: readonly VaultNote[];
  isFavorite: boolean;
  onToggleFavorite: () => void;
  onOpenNote: (note: VaultNote) => void;
  onOpenFolder: (folderPath: string) => void;
  onEdit: () => void;
}

// The folders of a note's path, each with the path up to and including it.
export function folderCrumbs(relPath: string): { name: string; path: string }[] {
  const pieces = relPath.split("/").slice(0, -1);
  return pieces.map((name, i) => ({ name, path: pieces.slice(0, i + 1).join("/") }));
}

export function NoteView(props: NoteViewProps) {
  const { note, vaultPath, linkIndex, backlinks, outgoing, isFavorite } = props;
  const { onToggleFavorite, onOpenNote, onOpenFolder, onEdit } = props;
  const scrollRef = useRef<HTMLDivElement>(null);
  const articleRef = useRef<HTMLElement>(null);
  const crumbs = folderCrumbs(note.rel_path);

  return (
    <div className="flex h-full min-h-0 w-full">
      <div ref={scrollRef} className="relative min-w-0 flex-1 overflow-y-auto">
        <header
          data-drag-region=""
          className="sticky top-0 z-10 flex h-14 items-center gap-3 border-b border-slate-200 bg-white/85 px-6 backdrop-blur"
        >
          <nav aria-label="Folder" className="flex min-w-0 flex-1 items-center gap-1 text-[13px] text-slate-500">
            <Folder size={15} className="shrink-0 text-slate-400" aria-hidden="true" />
            {crumbs.map((c, i) => (
              <span key={c.path} className="flex min-w-0 items-center gap-1">
                {i > 0 && <span className="text-slate-300">/</span>}
                <button
                  type="button"
                  onClick={() => onOpenFolder(c.path)}
                  className="truncate rounded px-1 py-0.5 hover:bg-slate-100 hover:text-navy"
                >
                  {c.name}
                </button>
              </span>
            ))}
          </nav>
          <button
            type="button"
            onClick={onToggleFavorite}
            title={isFavorite ? "Remove favorite" : "Add favorite"}
            aria-label={isFavorite ? "Remove favorite" : "Add favorite"}
            aria-pressed={isFavorite}
            className="rounded-lg p-1.5 text-slate-400 hover:bg-slate-100 hover:text-navy"
          >
            <Star size={17} className={isFavorite ? "text-gold" : ""} fill={isFavorite ? "currentColor" : "none"} />
          </button>
          <button
            type="button"
            onClick={onEdit}
            className="flex items-center gap-1.5 rounded-lg bg-navy px-3 py-1.5 text-[13px] font-semibold text-white hover:bg-navy-hover"
          >
            <Pencil size={14} aria-hidden="true" />
            Edit
          </button>
        </header>
        <article ref={articleRef} className="mx-auto max-w-[48rem] px-8 pt-8 pb-24">
          <h1 className="mb-6 text-[2.25rem] leading-tight font-black tracking-tight text-navy">{noteTitle(note)}</h1>
          <DrawGuard key={note.abs_path} text="">
            <FrontMatterCard fm={note.frontmatter} linkIndex={linkIndex} onOpenNote={onOpenNote} />
          </DrawGuard>
          <NoteBody body={note.body} vaultPath={vaultPath} linkIndex={linkIndex} onOpenNote={onOpenNote} />
        </article>
      </div>
      <aside className="hidden w-[18rem] shrink-0 space-y-6 overflow-y-auto border-l border-slate-200 bg-white/60 px-4 py-6 lg:block">
        <PageOutline articleRef={articleRef} scrollRef={scrollRef} noteKey={note.abs_path} />
        <DrawGuard key={note.abs_path} text="">
          <LinkPanel backlinks={backlinks} outgoing={outgoing} onOpenNote={onOpenNote} />
          <ConnectionsGraph outgoing={outgoing} backlinks={backlinks} onOpenNote={onOpenNote} />
        </DrawGuard>
      </aside>
    </div>
  );
}
