// The interface's root: loads the settings, opens the active vault, keeps the notes and
// everything derived from them, decides what the main area shows, answers "vault-changed"
// and owns the global Command-K / Control-K shortcut.
import { useEffect, useMemo, useReducer, useRef, type ComponentType, type ReactNode } from "react";
import { commandApi } from "../bridge/commands";
import { errorText, listen, pickFolder } from "../bridge/invoke";
import { noteLists } from "../bridge/storage";
import { VaultHandle } from "../bridge/vault_handle";
import {
  buildBacklinks,
  buildLinkIndex,
  buildNoteTree,
  indexNotes,
  outgoingLinks,
  resolveLink,
} from "../notes/note_index";
import type { VaultNote } from "../notes/types";
import { NoteEditor } from "../note_view/NoteEditor";
import { NoteView } from "../note_view/NoteView";
import { GuidedTour } from "../kit/GuidedTour";
import { MilestoneNotice } from "../kit/MilestoneNotice";
import { WelcomeCard } from "../kit/WelcomeCard";
import { QuickSwitcher } from "./QuickSwitcher";
import { ErrorScreen, LoadingScreen, NothingOpen, WelcomeScreen } from "./screens";
import { Sidebar } from "./Sidebar";
import {
  idleSyncPort,
  runSyncCall,
  syncCallFor,
  syncModeFromSettings,
  type SyncBarProps,
  type SyncControllerFactory,
  type SyncHost,
  type SyncMoment,
} from "./sync_seam";
import { findTour, GET_STARTED_TOUR_ID } from "./tours";
import { ViewPlaceholder } from "./ViewPlaceholder";
import {
  INITIAL_STATE,
  checkGitVaults,
  defaultNote,
  latestOnly,
  notesForPaths,
  sidebarActiveView,
  vaultNameFromPath,
  workspaceReducer,
  type SidebarView,
  type WorkspaceState,
} from "./workspace_state";

export const PICK_FOLDER_TITLE = "Select a Quirn folder (OneDrive or a Git clone)";
export const VAULT_NOTICE_MS = 6000;

export interface WorkspaceAppProps {
  /** The sync controller; without one no sync or status refresh is started. */
  createSyncController?: SyncControllerFactory;
  /** Draws the sync bar under the vault picker of a git vault; without it there is no bar. */
  SyncBar?: ComponentType<SyncBarProps>;
  /** The update banner, laid over everything else. */
  updateBanner?: ReactNode;
}

async function loadNotes(path: string): Promise<VaultNote[]> {
  return indexNotes(await commandApi.loadVault(path));
}

/** Pushes a recent path; when storage refuses the write, the list stays as it was. */
function pushRecent(vault: string, relPath: string, fallback: string[]): string[] {
  try {
    return noteLists.pushRecent(vault, relPath);
  } catch {
    return fallback;
  }
}

export function WorkspaceApp({ createSyncController, SyncBar, updateBanner }: WorkspaceAppProps = {}) {
  const [s, dispatch] = useReducer(workspaceReducer, INITIAL_STATE);
  const stateRef = useRef<WorkspaceState>(s);
  stateRef.current = s;

  // ---- derived from the note list only -------------------------------------------
  const linkIndex = useMemo(() => buildLinkIndex(s.notes), [s.notes]);
  const backlinks = useMemo(() => buildBacklinks(s.notes, linkIndex), [s.notes, linkIndex]);
  const tree = useMemo(() => buildNoteTree(s.notes), [s.notes]);
  const noteNames = useMemo(() => s.notes.map((n) => n.name), [s.notes]);
  const byRelPath = useMemo(() => new Map(s.notes.map((n) => [n.rel_path, n])), [s.notes]);
  const byAbsPath = useMemo(() => new Map(s.notes.map((n) => [n.abs_path, n])), [s.notes]);
  const handle = useMemo(() => (s.activeVault === null ? null : new VaultHandle(s.activeVault)), [s.activeVault]);

  const openNote = s.currentNote === null ? null : (byAbsPath.get(s.currentNote) ?? null);
  const outgoing = useMemo(() => (openNote ? outgoingLinks(openNote, linkIndex) : []), [openNote, linkIndex]);
  const favoriteNotes = useMemo(() => notesForPaths(s.favorites, byRelPath), [s.favorites, byRelPath]);
  const recentNotes = useMemo(() => notesForPaths(s.recents, byRelPath), [s.recents, byRelPath]);

  // ---- the sync controller, built once over the shell's state ----------------------
  const sync = useMemo(() => {
    if (!createSyncController) return idleSyncPort;
    const host: SyncHost = {
      current: () => {
        const st = stateRef.current;
        return { activeVault: st.activeVault, gitVaults: st.gitVaults, mode: st.syncMode, state: st.syncState };
      },
      setState: (update) => dispatch({ type: "sync-state", update }),
      setMode: (mode) => dispatch({ type: "sync-mode", mode }),
    };
    return createSyncController(host);
  }, [createSyncController]);

  const syncMoment = (moment: SyncMoment) => {
    const st = stateRef.current;
    const call = syncCallFor(moment, { activeVault: st.activeVault, gitVaults: st.gitVaults, mode: st.syncMode });
    runSyncCall(sync, call).catch(() => {});
  };

  // ---- actions -------------------------------------------------------------------
  const reloadNotes = async (path: string) => {
    const notes = await loadNotes(path);
    dispatch({ type: "notes-loaded", path, notes });
  };

  const openVault = async (path: string) => {
    try {
      const notes = await loadNotes(path);
      await commandApi.startWatch(path).catch(() => {});
      dispatch({
        type: "vault-opened",
        path,
        notes,
        favorites: noteLists.getFavorites(path),
        recents: noteLists.getRecents(path),
      });
    } catch (e) {
      dispatch({ type: "failed", text: errorText(e) });
    }
  };

  const openNoteAction = (note: VaultNote) => {
    const st = stateRef.current;
    const recents = st.activeVault === null ? st.recents : pushRecent(st.activeVault, note.rel_path, st.recents);
    dispatch({ type: "note-opened", absPath: note.abs_path, recents });
  };

  const openFolder = (path: string) => dispatch({ type: "folder-opened", path });
  const selectView = (view: SidebarView) => dispatch({ type: "view-selected", view });

  const toggleFavorite = () => {
    const st = stateRef.current;
    if (!openNote || st.activeVault === null) return;
    try {
      dispatch({ type: "favorites-changed", favorites: noteLists.toggleFavorite(st.activeVault, openNote.rel_path) });
    } catch {
      // Storage refused the write: the star stays as it was.
    }
  };

  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (noticeTimer.current !== null) clearTimeout(noticeTimer.current);
    },
    [],
  );

  const addVault = async () => {
    let picked: string | null;
    try {
      picked = await pickFolder(PICK_FOLDER_TITLE);
    } catch {
      return;
    }
    if (typeof picked !== "string" || picked === "") return;
    let settings;
    try {
      settings = await commandApi.addVault(vaultNameFromPath(picked), picked);
    } catch {
      return;
    }
    dispatch({ type: "vaults-changed", vaults: settings.vaults });
    await openVault(picked);
    dispatch({ type: "vault-notice", on: true });
    if (noticeTimer.current !== null) clearTimeout(noticeTimer.current);
    noticeTimer.current = setTimeout(() => {
      noticeTimer.current = null;
      dispatch({ type: "vault-notice", on: false });
    }, VAULT_NOTICE_MS);
  };

  const selectVault = async (path: string) => {
    if (path === stateRef.current.activeVault) return;
    let settings;
    try {
      settings = await commandApi.setActiveVault(path);
    } catch {
      return;
    }
    dispatch({ type: "vaults-changed", vaults: settings.vaults });
    await openVault(path);
  };

  const removeVault = async (path: string) => {
    const openBefore = stateRef.current.activeVault;
    let settings;
    try {
      settings = await commandApi.removeVault(path);
    } catch {
      return;
    }
    dispatch({ type: "vaults-changed", vaults: settings.vaults });
    if (settings.active === null || settings.active === undefined) dispatch({ type: "vault-closed" });
    else if (settings.active !== openBefore) await openVault(settings.active);
  };

  const save = async (text: string) => {
    const st = stateRef.current;
    const note = openNote;
    const path = st.activeVault;
    if (!note || !handle || path === null) throw new Error("No note is open");
    await handle.write(note.abs_path, text);
    await reloadNotes(path);
    dispatch({ type: "editing", on: false });
    syncMoment({ kind: "note-saved", noteName: note.name });
  };

  // ---- effects -------------------------------------------------------------------
  // Start-up: settings, then the active vault or the welcome screen.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    (async () => {
      try {
        const settings = await commandApi.getSettings();
        dispatch({ type: "settings-loaded", vaults: settings.vaults, syncMode: syncModeFromSettings(settings.sync_mode) });
        if (settings.active) await openVault(settings.active);
        else dispatch({ type: "needs-vault" });
      } catch (e) {
        dispatch({ type: "failed", text: errorText(e) });
      }
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Which vaults are git repositories; answers for an older vault list are dropped.
  const gitGate = useRef(latestOnly());
  useEffect(() => {
    gitGate.current(checkGitVaults(s.vaults, commandApi.isGitRepo), (paths) =>
      dispatch({ type: "git-vaults", paths }),
    );
  }, [s.vaults]);

  // The status of a git vault is refreshed whenever the active vault or the git set changes.
  useEffect(() => {
    syncMoment({ kind: "vault-changed" });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [s.activeVault, s.gitVaults]);

  // The default note, whenever nothing is open in a vault that has notes.
  useEffect(() => {
    if (s.phase !== "ready" || s.currentNote !== null || s.notes.length === 0 || s.activeVault === null) return;
    const note = defaultNote(s.notes, (text) => resolveLink(linkIndex, text));
    if (!note) return;
    dispatch({
      type: "default-note",
      absPath: note.abs_path,
      recents: pushRecent(s.activeVault, note.rel_path, s.recents),
    });
  }, [s.phase, s.currentNote, s.notes, s.activeVault, s.recents, linkIndex]);

  // Changes on disk reload the notes, except while the editor is open. The handler reads
  // the editing flag as it is when the event arrives, so opening and closing the editor
  // does not drop and reopen the event stream (events in that gap would be lost, and a
  // browser-mode backend only frees a closed stream some seconds later).
  useEffect(() => {
    if (s.phase !== "ready" || s.activeVault === null) return;
    const path = s.activeVault;
    let unsubscribe: (() => void) | null = null;
    let dropped = false;
    listen("vault-changed", () => {
      if (!stateRef.current.editing) reloadNotes(path).catch(() => {});
    }).then(
      (stop) => {
        if (dropped) stop();
        else unsubscribe = stop;
      },
      () => {},
    );
    return () => {
      dropped = true;
      unsubscribe?.();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [s.phase, s.activeVault]);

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
  }, []);

  // ---- drawing -------------------------------------------------------------------
  if (s.phase === "loading") return <LoadingScreen />;
  if (s.phase === "error") return <ErrorScreen text={s.errorText} onChooseFolder={() => void addVault()} />;
  if (s.phase === "needs-vault") return <WelcomeScreen onSelectFolder={() => void addVault()} />;

  const activeVault = s.activeVault ?? "";
  const isGit = s.activeVault !== null && s.gitVaults.has(s.activeVault);
  const tour = s.tour === null ? undefined : findTour(s.tour);

  let main: ReactNode;
  if (s.view === "folder") main = <ViewPlaceholder view="folder" detail={s.folderPath} />;
  else if (s.view !== "note") main = <ViewPlaceholder view={s.view} />;
  else if (!openNote) main = <NothingOpen />;
  else if (s.editing)
    main = (
      <NoteEditor
        key={openNote.abs_path}
        initial={openNote.content}
        vaultPath={activeVault}
        linkIndex={linkIndex}
        noteNames={noteNames}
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
        backlinks={backlinks.get(openNote.abs_path) ?? []}
        outgoing={outgoing}
        isFavorite={s.favorites.includes(openNote.rel_path)}
        onToggleFavorite={toggleFavorite}
        onOpenNote={openNoteAction}
        onOpenFolder={openFolder}
        onEdit={() => dispatch({ type: "editing", on: true })}
      />
    );

  return (
    <div className="flex h-full overflow-hidden bg-page" data-testid="workspace">
      <Sidebar
        tree={tree}
        notes={s.notes}
        favorites={favoriteNotes}
        recents={recentNotes}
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
              onToggleMode={() => void sync.toggleSyncMode().catch(() => {})}
            />
          ) : null
        }
        onOpen={openNoteAction}
        onSelectView={selectView}
        onOpenSwitcher={() => dispatch({ type: "switcher", open: true })}
        onSelectVault={(p) => void selectVault(p)}
        onAddVault={() => void addVault()}
        onRemoveVault={(p) => void removeVault(p)}
        onStartTour={() => dispatch({ type: "tour", id: GET_STARTED_TOUR_ID })}
      />
      <main className="min-w-0 flex-1 overflow-hidden" data-testid="main-area">
        {main}
      </main>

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
