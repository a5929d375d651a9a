// The interface's root: composes the vault session, the event subscription and sync,
// decides what the main area shows, and owns the global Command-K / Control-K shortcut.
import { Suspense, useEffect, useRef, type ComponentType, type ReactNode } from "react";
import { NoteEditor } from "./lazy_editor";
import { NoteView } from "../note_view/NoteView";
import { GuidedTour } from "../kit/GuidedTour";
import { MilestoneNotice } from "../kit/MilestoneNotice";
import { WelcomeCard } from "../kit/WelcomeCard";
import { prepareSearch } from "../notes/search";
import { whenIdle } from "../kit/idle";
import { preloadWhenIdle } from "./preload";
import { QuickSwitcher } from "./QuickSwitcher";
import { ErrorScreen, IndexingBadge, IndexPending, LoadingScreen, NothingOpen, WelcomeScreen } from "./screens";
import { Sidebar } from "./Sidebar";
import type { SyncBarProps, SyncControllerFactory } from "./sync_seam";
import { findTour, GET_STARTED_TOUR_ID } from "./tours";
import { useSync } from "./use_sync";
import { useVaultEvents } from "./use_vault_events";
import { useVaultSession, type GitRepoCheck } from "./use_vault_session";
import { sidebarActiveView, viewEntry, type ViewProps } from "./view_registry";

export { PICK_FOLDER_TITLE, VAULT_NOTICE_MS } from "./use_vault_session";

export interface WorkspaceAppProps {
  /** Whether a registered vault is a git repository; without it no vault counts as one. */
  isGitRepo?: GitRepoCheck;
  /** The sync controller; without one no sync or status refresh is started. */
  createSyncController?: SyncControllerFactory;
  /** Draws the sync bar under the vault picker of a git vault; without it there is no bar. */
  SyncBar?: ComponentType<SyncBarProps>;
  /** The update banner, laid over everything else. */
  updateBanner?: ReactNode;
}

function mark(name: string): void {
  if (typeof performance !== "undefined" && typeof performance.mark === "function") performance.mark(name);
}

export function WorkspaceApp({ isGitRepo, createSyncController, SyncBar, updateBanner }: WorkspaceAppProps = {}) {
  const session = useVaultSession(isGitRepo);
  const { state: s, dispatch, stateRef, openNote, linkIndex, openNoteAction, openFolder, addVault } = session;
  const { syncMoment, toggleSyncMode } = useSync(createSyncController, session);

  // Changes on disk reload the notes, except while the editor is open (read as it is
  // when the event arrives); a failed reload is ignored.
  useVaultEvents(s.phase === "ready" ? s.activeVault : null, (path) => {
    if (!stateRef.current.editing) session.reloadNotes(path).catch(() => {});
  });

  const save = async (text: string) => {
    const note = await session.saveNote(text);
    syncMoment({ kind: "note-saved", noteName: note.name });
  };

  // Marks for measuring the load path: the first note drawn, the index ready, each reload drawn.
  const firstNoteMarked = useRef(false);
  const noteShown = s.phase === "ready" && s.view === "note" && !s.editing && openNote !== null;
  useEffect(() => {
    if (!noteShown || firstNoteMarked.current) return;
    firstNoteMarked.current = true;
    mark("oq:first-note");
  }, [noteShown]);
  const indexReady = s.phase === "ready" && s.indexState === "ready";
  useEffect(() => {
    if (indexReady) mark("oq:index-ready");
  }, [indexReady]);
  useEffect(() => {
    if (s.reloads > 0) mark("oq:reload-done");
  }, [s.reloads]);

  // Once the workspace is drawn (with its first note, if any), the parts it did not need
  // are fetched in the background.
  const ready = s.phase === "ready";
  useEffect(() => {
    if (ready) preloadWhenIdle();
  }, [ready]);
  // Once a vault's index is first ready, its search state is built while the window is
  // idle, not by the first keystroke in the switcher or the filter. Only once per vault:
  // the desktop web view has no idle callback, and a build after every reload (every
  // save) would cost a large vault's window a pause at a moment the user may be typing.
  const searchPrepared = useRef<string | null>(null);
  const openVault = s.activeVault;
  const notesNow = s.notes;
  useEffect(() => {
    if (!indexReady || openVault === null || searchPrepared.current === openVault) return;
    return whenIdle(() => {
      prepareSearch(notesNow);
      searchPrepared.current = openVault;
    });
  }, [indexReady, openVault, notesNow]);

  // Command-K / Control-K toggles the quick switcher from anywhere, text fields included.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.metaKey || e.ctrlKey) && (e.key === "k" || e.key === "K")) {
        e.preventDefault();
        dispatch({ type: "switcher", open: "toggle" });
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [dispatch]);

  // ---- drawing -------------------------------------------------------------------
  if (s.phase === "loading") return <LoadingScreen />;
  if (s.phase === "error") return <ErrorScreen text={s.errorText} onChooseFolder={() => void addVault()} />;
  if (s.phase === "needs-vault") return <WelcomeScreen onSelectFolder={() => void addVault()} />;

  const activeVault = s.activeVault ?? "";
  const isGit = s.activeVault !== null && s.gitVaults.has(s.activeVault);
  const tour = s.tour === null ? undefined : findTour(s.tour);

  const view = s.view === "note" ? undefined : viewEntry(s.view);
  const indexing = s.indexState === "loading";
  let main: ReactNode;
  // Views and the assistant read the whole index: they wait for it.
  if (view && indexing) main = <IndexPending what="view" />;
  else if (view) {
    const viewProps: ViewProps = {
      notes: s.notes,
      linkIndex,
      vaultPath: activeVault,
      currentNote: openNote,
      currentPath: openNote?.rel_path ?? null,
      folderPath: s.folderPath,
      onOpenNote: openNoteAction,
      onOpenFolder: openFolder,
    };
    main = <view.component key={view.id} {...viewProps} />;
  } else if (session.openNotePending) main = <IndexPending what="note" />;
  else if (!openNote) main = <NothingOpen />;
  else if (s.editing)
    main = (
      <NoteEditor
        key={openNote.abs_path}
        initial={openNote.content}
        vaultPath={activeVault}
        linkIndex={linkIndex}
        noteNames={session.noteNames}
        onSave={save}
        onCancel={() => dispatch({ type: "editing", on: false })}
      />
    );
  else
    main = (
      <NoteView
        key={openNote.abs_path}
        note={openNote}
        vaultPath={activeVault}
        linkIndex={linkIndex}
        backlinks={session.backlinks.get(openNote.abs_path) ?? []}
        outgoing={session.outgoing}
        isFavorite={s.favorites.includes(openNote.rel_path)}
        onToggleFavorite={session.toggleFavorite}
        onOpenNote={openNoteAction}
        onOpenFolder={openFolder}
        onEdit={() => dispatch({ type: "editing", on: true })}
      />
    );

  return (
    <div className="flex h-full overflow-hidden bg-page" data-testid="workspace"
      data-index-state={s.indexState}
      data-switcher-open={s.switcherOpen ? "" : undefined}
    >
      <Sidebar
        tree={session.tree}
        notes={s.notes}
        listed={s.listed}
        favorites={session.favoriteNotes}
        recents={session.recentNotes}
        currentPath={s.view === "note" && openNote ? openNote.rel_path : null}
        activeView={sidebarActiveView(s.view)}
        vaults={s.vaults}
        activePath={s.activeVault}
        gitPaths={s.gitVaults}
        syncBar={
          isGit && SyncBar ? (
            <SyncBar
              mode={s.syncMode}
              state={s.syncState}
              onSync={() => syncMoment({ kind: "sync-pressed" })}
              onToggleMode={toggleSyncMode}
            />
          ) : null
        }
        onOpen={openNoteAction}
        onSelectView={session.selectView}
        onOpenSwitcher={() => dispatch({ type: "switcher", open: true })}
        onSelectVault={(p) => void session.selectVault(p)}
        onAddVault={() => void addVault()}
        onRemoveVault={(p) => void session.removeVault(p)}
        onStartTour={() => dispatch({ type: "tour", id: GET_STARTED_TOUR_ID })}
      />
      <main className="min-w-0 flex-1 overflow-hidden" data-testid="main-area">
        {/* The editor and the views come from chunks of their own; until one has arrived the main area stays blank. */}
        <Suspense fallback={<div className="h-full bg-page" aria-busy="true" data-testid="main-pending" />}>{main}</Suspense>
      </main>

      {indexing && <IndexingBadge />}
      {/* Layers, bottom to top: switcher (z 50), welcome card and vault notice (z 55), tour (z 60), update banner. */}
      {s.switcherOpen && (
        <QuickSwitcher
          notes={s.notes}
          onOpen={openNoteAction}
          onClose={() => dispatch({ type: "switcher", open: false })}
        />
      )}
      <div className="fixed right-4 bottom-4 z-[55] w-[340px] max-w-[calc(100vw-2rem)]">
        <WelcomeCard
          id="quirn-home"
          title="Welcome to your Quirn"
          body="Your team's knowledge vault — every note, dashboard and decision, searchable and cross-linked. Read on the left, or let me point out the three shortcuts that make it fast."
          nextStep={{ label: "Show me around", onClick: () => dispatch({ type: "tour", id: GET_STARTED_TOUR_ID }) }}
          className="shadow-2xl"
        />
      </div>
      {s.vaultNotice && (
        <div
          className="fixed top-4 right-4 z-[55] rounded-2xl border border-slate-200 bg-white p-4 shadow-xl"
          data-testid="vault-notice"
        >
          <MilestoneNotice
            kind="capability-unlocked"
            id="first-vault"
            title="Vault connected"
            message="Your Quirn is live — every note is now searchable."
          />
        </div>
      )}
      {tour && <GuidedTour tour={tour} open onClose={() => dispatch({ type: "tour", id: null })} />}
      {updateBanner && <div className="relative z-[70]">{updateBanner}</div>}
    </div>
  );
}
