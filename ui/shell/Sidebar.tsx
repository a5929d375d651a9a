// The workspace's left column: brand, vault picker and sync bar, quick switch, filter,
// view buttons, the note lists (or the filter's hits) and the tour button.
// It keeps only the filter text and the open folders; every action goes to the shell.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { Clock, Command, FileText, Folder, Search, Sparkles, Star, X, type LucideIcon } from "lucide-react";
import type { Vault } from "../bridge/types";
import type { SearchHit, TreeNode, VaultNote } from "../notes/types";
import { useRowsInSight } from "../kit/rows_in_sight";
import { FolderTree, NoteRow } from "./FolderTree";
import { useSearch } from "./use_search";
import { VaultPicker } from "./VaultPicker";
import { SIDEBAR_VIEWS, type SidebarView } from "./view_registry";
import { ancestorFolders } from "./workspace_state";

export interface SidebarProps {
  tree: TreeNode[];
  notes: VaultNote[];
  /** False while the vault's listing is still coming: the count waits for it. */
  listed?: boolean;
  favorites: VaultNote[];
  recents: VaultNote[];
  currentPath: string | null;
  activeView: SidebarView | null;
  vaults: Vault[];
  activePath: string | null;
  gitPaths: ReadonlySet<string>;
  syncBar: ReactNode | null;
  onOpen: (note: VaultNote) => void;
  onSelectView: (view: SidebarView) => void;
  onOpenSwitcher: () => void;
  onSelectVault: (path: string) => void;
  onAddVault: () => void;
  onRemoveVault: (path: string) => void;
  onStartTour: () => void;
}

const RECENTS_SHOWN = 6;

/** The filter's count line: "1 result", otherwise "N results". */
export function resultCountLabel(count: number): string {
  return count + (count === 1 ? " result" : " results");
}

// Favorites or Recent: a heading and a row per note; nothing while the list is empty.
// A stored list may hold a path twice; each entry is its own row.
function NoteListSection(props: {
  testId: string;
  title: string;
  Icon: LucideIcon;
  icon: ReactNode;
  notes: readonly VaultNote[];
  currentPath: string | null | undefined;
  onOpen: (note: VaultNote) => void;
}) {
  const { testId, title, Icon, icon, notes, currentPath, onOpen } = props;
  if (notes.length === 0) return null;
  return (
    <section data-testid={testId}>
      <SectionHeading Icon={Icon}>{title}</SectionHeading>
      {notes.map((note, i) => (
        <NoteRow
          key={i + ":" + note.abs_path}
          label={note.name}
          path={note.rel_path}
          active={note.rel_path === currentPath}
          indent={8}
          onClick={() => onOpen(note)}
          icon={icon}
        />
      ))}
    </section>
  );
}

function SectionHeading({ Icon, children }: { Icon: LucideIcon; children: ReactNode }) {
  return (
    <h3 className="flex items-center gap-1.5 px-2 pt-3 pb-1 text-[10px] font-semibold tracking-wider text-slate-400 uppercase">
      <Icon size={11} />
      {children}
    </h3>
  );
}

const NO_HITS: readonly SearchHit[] = [];

/** Filter hits that fill the whole window's height, with one to spare: no row is shorter than 28 px. */
function filterRowsInSight(): number {
  return Math.ceil((typeof window === "undefined" ? 1080 : window.innerHeight) / 28) + 1;
}

export function Sidebar(props: SidebarProps) {
  const { tree, notes, favorites, recents, currentPath, activeView, onOpen } = props;
  const [filter, setFilter] = useState("");
  const [openFolders, setOpenFolders] = useState<ReadonlySet<string>>(() => new Set());

  // The open note's folders open by themselves; folders never close by themselves.
  useEffect(() => {
    if (currentPath === null) return;
    const needed = ancestorFolders(currentPath);
    setOpenFolders((open) => (needed.every((p) => open.has(p)) ? open : new Set([...open, ...needed])));
  }, [currentPath]);

  const search = useSearch(notes, filter);
  const hits = filter === "" ? NO_HITS : search.hits;
  const { drawn: drawnHits, drawAll, drawInSight } = useRowsInSight(hits, filterRowsInSight());

  // The same function from render to render, so that the tree draws again only when
  // what it shows changes.
  const toggleFolder = useCallback(
    (path: string) =>
      setOpenFolders((open) => {
        const next = new Set(open);
        if (next.has(path)) next.delete(path);
        else next.add(path);
        return next;
      }),
    [],
  );

  return (
    <aside className="flex h-full w-[320px] shrink-0 flex-col border-r border-slate-200 bg-white" data-testid="sidebar">
      <div className="drag-region h-14 shrink-0" data-drag-region="" />

      <div className="mx-3 mb-3 flex items-center gap-3 rounded-xl bg-navy px-3 py-2.5" data-testid="brand">
        <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-white/10">
          <FileText size={17} className="text-gold" />
        </div>
        <div className="min-w-0">
          <div className="text-[15px] leading-tight font-extrabold tracking-tight text-white">
            Orvo <span className="text-gold-soft">Quirn</span>
          </div>
          <div className="text-[10px] font-semibold tracking-wider text-slate-400 uppercase" data-testid="note-count">
            {props.listed === false ? "" : `${notes.length} notes`}
          </div>
        </div>
      </div>

      <div className="space-y-2 px-3" data-tour-id="vault">
        <VaultPicker
          vaults={props.vaults}
          activePath={props.activePath}
          gitPaths={props.gitPaths}
          onSelect={props.onSelectVault}
          onAdd={props.onAddVault}
          onRemove={props.onRemoveVault}
        />
        {props.syncBar}
      </div>

      <div className="space-y-2 px-3 pt-3">
        <button
          type="button"
          data-tour-id="search"
          className="flex w-full items-center gap-2 rounded-lg border border-slate-200 px-3 py-2 text-sm text-slate-500 hover:border-gold hover:text-navy"
          onClick={props.onOpenSwitcher}
        >
          <Search size={15} />
          <span className="flex-1 text-left">Quick switch…</span>
          <kbd className="flex items-center gap-0.5 rounded border border-slate-200 bg-slate-50 px-1.5 py-0.5 font-sans text-[10px] font-semibold text-slate-500">
            <Command size={10} />K
          </kbd>
        </button>

        <div className="relative">
          <Search size={14} className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-slate-400" />
          <input
            type="text"
            value={filter}
            onChange={(e) => {
              setFilter(e.target.value);
              drawInSight();
            }}
            placeholder="Filter notes…"
            aria-label="Filter notes"
            className="w-full rounded-lg border border-slate-200 bg-slate-50 py-2 pr-8 pl-8 text-sm text-navy outline-none placeholder:text-slate-400 focus:border-gold focus:bg-white"
          />
          {filter !== "" && (
            <button
              type="button"
              aria-label="Clear filter"
              className="absolute top-1/2 right-2 -translate-y-1/2 rounded p-0.5 text-slate-400 hover:text-navy"
              onClick={() => setFilter("")}
            >
              <X size={14} />
            </button>
          )}
        </div>

        <nav className="grid grid-cols-7 gap-0.5" aria-label="Views">
          {SIDEBAR_VIEWS.map(({ id: view, label, mark: Icon, tourId }) => (
            <button
              key={view}
              type="button"
              data-tour-id={tourId}
              data-view={view}
              aria-pressed={activeView === view}
              className={
                "flex min-w-0 flex-col items-center gap-0.5 rounded-lg py-1.5 text-[9.5px] font-semibold tracking-tight " +
                (activeView === view ? "bg-navy text-gold" : "text-slate-500 hover:bg-slate-100 hover:text-navy")
              }
              onClick={() => props.onSelectView(view)}
            >
              <Icon size={15} />
              {label}
            </button>
          ))}
        </nav>
      </div>

      <div className="thin-scroll mt-2 min-h-0 flex-1 overflow-y-auto px-2 pb-3" data-testid="sidebar-lists" onScroll={drawAll} onFocus={drawAll}>
        {filter !== "" ? (
          <div data-testid="filter-results" aria-busy={search.searching || undefined}>
            <div className="px-2 pt-2 pb-1 text-[11px] font-semibold text-slate-400">{resultCountLabel(hits.length)}</div>
            {drawnHits.map(({ note }) => (
              <NoteRow
                key={note.abs_path}
                label={note.name}
                path={note.rel_path}
                active={note.rel_path === currentPath}
                indent={8}
                onClick={() => onOpen(note)}
              />
            ))}
          </div>
        ) : (
          <>
            <NoteListSection
              testId="favorites"
              title="Favorites"
              Icon={Star}
              icon={<Star size={13} className="shrink-0 fill-gold text-gold" />}
              notes={favorites}
              currentPath={currentPath}
              onOpen={onOpen}
            />
            <NoteListSection
              testId="recents"
              title="Recent"
              Icon={Clock}
              icon={<Clock size={13} className="shrink-0 text-slate-400" />}
              notes={recents.slice(0, RECENTS_SHOWN)}
              currentPath={currentPath}
              onOpen={onOpen}
            />
            <section data-testid="library">
              <SectionHeading Icon={Folder}>Library</SectionHeading>
              <FolderTree
                nodes={tree}
                openFolders={openFolders}
                currentPath={currentPath}
                onToggleFolder={toggleFolder}
                onOpen={onOpen}
              />
            </section>
          </>
        )}
      </div>

      <div className="shrink-0 border-t border-slate-100 p-3">
        <button
          type="button"
          className="flex w-full items-center justify-center gap-1.5 rounded-lg py-2 text-xs font-semibold text-slate-500 hover:bg-slate-50 hover:text-navy"
          onClick={props.onStartTour}
        >
          <Sparkles size={14} className="text-gold" /> Show me around
        </button>
      </div>
    </aside>
  );
}
