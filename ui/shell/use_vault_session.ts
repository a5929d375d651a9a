// The open vault and everything the shell keeps about it: the state, what is derived
// from the notes, the actions on vaults and notes, and the effects of start-up (the
// settings, then the active vault), the git check of the registered vaults and the
// default note.
import { useCallback, useEffect, useEffectEvent, useMemo, useReducer, useRef, type Dispatch, type RefObject } from "react";
import { commandApi } from "../bridge/commands";
import { errorText, pickFolder } from "../bridge/invoke";
import { noteLists } from "../bridge/storage";
import { VaultHandle } from "../bridge/vault_handle";
import { indexesOf, noteLookup } from "../notes/incremental_index";
import { outgoingLinks, resolveLink } from "../notes/note_index";
import type { LinkIndex, TreeNode, VaultNote } from "../notes/types";
import { syncModeFromSettings } from "./sync_seam";
import { VaultLoader, workerApi, type LoaderApi } from "./vault_loader";
import {
  INITIAL_STATE,
  checkGitVaults,
  defaultNote,
  lastPathPiece,
  latestOnly,
  notesForPaths,
  workspaceReducer,
  type View,
  type WorkspaceAction,
  type WorkspaceState,
} from "./workspace_state";

export const PICK_FOLDER_TITLE = "Select a Quirn folder (OneDrive or a Git clone)";
export const VAULT_NOTICE_MS = 6000;

/** Whether a folder is a git repository. */
export type GitRepoCheck = (path: string) => Promise<boolean>;

/** Without a check, no vault counts as a git repository. */
const noGitRepos: GitRepoCheck = async () => false;

export interface VaultSession {
  state: WorkspaceState;
  /** The state as of the last render, for handlers that run later. */
  stateRef: RefObject<WorkspaceState>;
  dispatch: Dispatch<WorkspaceAction>;

  // Derived from the notes.
  linkIndex: LinkIndex;
  backlinks: ReadonlyMap<string, VaultNote[]>;
  tree: TreeNode[];
  noteNames: string[];
  /** The note whose `abs_path` is the current note, or null (also when it is gone from disk). */
  openNote: VaultNote | null;
  /** The current note is listed but its text is still being read (the index is loading). */
  openNotePending: boolean;
  outgoing: VaultNote[];
  favoriteNotes: VaultNote[];
  recentNotes: VaultNote[];

  // Actions.
  reloadNotes: (path: string) => Promise<void>;
  openVault: (path: string) => Promise<void>;
  openNoteAction: (note: VaultNote) => void;
  openFolder: (path: string) => void;
  selectView: (view: View) => void;
  toggleFavorite: () => void;
  addVault: () => Promise<void>;
  selectVault: (path: string) => Promise<void>;
  removeVault: (path: string) => Promise<void>;
  /** Writes the open note, reloads the notes and closes the editor; yields the note saved. */
  saveNote: (text: string) => Promise<VaultNote>;
}

/** Resolves in a task of its own, once the window has done what was waiting. */
function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Resolves once the next frame has been drawn; within 100 ms where frames are not drawn (a hidden page). */
function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 100);
    if (typeof requestAnimationFrame !== "function") return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      }, 0),
    );
  });
}

/** Pushes a recent path; when storage refuses the write, the list stays as it was. */
function pushRecent(vault: string, relPath: string, fallback: string[]): string[] {
  try {
    return noteLists.pushRecent(vault, relPath);
  } catch {
    return fallback;
  }
}

export function useVaultSession(isGitRepo: GitRepoCheck = noGitRepos, loaderApi: LoaderApi = workerApi): VaultSession {
  const [s, dispatchNow] = useReducer(workspaceReducer, INITIAL_STATE);
  // Loads, reads and checks still under way when the shell goes away end in nothing:
  // what they would report has no window to go to.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const dispatch = useCallback<Dispatch<WorkspaceAction>>((action) => {
    if (mounted.current) dispatchNow(action);
  }, []);
  const stateRef = useRef<WorkspaceState>(s);
  stateRef.current = s;

  // ---- derived from the note list only -------------------------------------------
  // A reload that read a few notes hands over indexes updated for them alone.
  const { linkIndex, backlinks, tree } = useMemo(() => indexesOf(s.notes), [s.notes]);
  // Only the editor completes note names.
  const noteNames = useMemo(() => (s.editing ? s.notes.map((n) => n.name) : []), [s.editing, s.notes]);
  const find = useMemo(() => noteLookup(s.notes, linkIndex, s.activeVault), [s.notes, linkIndex, s.activeVault]);
  const handle = useMemo(() => (s.activeVault === null ? null : new VaultHandle(s.activeVault)), [s.activeVault]);

  // While the index loads, a note shows once its text has been read on its own.
  const openNote =
    s.currentNote === null
      ? null
      : s.indexState === "ready"
        ? (find.byAbs(s.currentNote) ?? null)
        : (s.early.get(s.currentNote) ?? null);
  const openNotePending =
    s.indexState === "loading" && s.currentNote !== null && openNote === null && find.byAbs(s.currentNote) !== undefined;
  const outgoing = useMemo(() => (openNote ? outgoingLinks(openNote, linkIndex) : []), [openNote, linkIndex]);
  const favoriteNotes = useMemo(() => notesForPaths(s.favorites, find.byRel), [s.favorites, find]);
  const recentNotes = useMemo(() => notesForPaths(s.recents, find.byRel), [s.recents, find]);

  // ---- actions -------------------------------------------------------------------
  // Those used by effects depend only on `dispatch` and module functions, so they keep
  // one identity for the life of the shell.
  const loaderRef = useRef<VaultLoader | null>(null);
  const loaderApiRef = useRef(loaderApi);

  const newLoader = useCallback((path: string) => {
    const loader: VaultLoader = new VaultLoader(path, loaderApiRef.current, (notes, kind) => {
      if (loaderRef.current !== loader) return;
      dispatch(kind === "first" ? { type: "index-ready", path, notes } : { type: "notes-loaded", path, notes });
    });
    loaderRef.current = loader;
    return loader;
  }, []);

  // Reads what changed on disk into the open vault's notes; a failure reaches the caller.
  const reloadNotes = useCallback(
    async (path: string) => {
      const current = loaderRef.current;
      if (current !== null && current.path === path) return current.reload();
      const loader = newLoader(path);
      await loader.load();
    },
    [newLoader],
  );

  // Shows the note the vault opens on as soon as it is read, then the listing (the
  // folder tree), then loads the rest.
  const openVault = useCallback(
    async (path: string) => {
      const loader = newLoader(path);
      const current = () => loaderRef.current === loader;
      const failed = (e: unknown) => {
        if (current()) dispatch({ type: "failed", text: errorText(e) });
      };
      try {
        const first = await loader.opening();
        if (!current()) return;
        // The watch starts on the backend while the note is drawn.
        const watching = commandApi.startWatch(path).catch(() => {});
        const recents = noteLists.getRecents(path);
        dispatch({
          type: "vault-opened",
          path,
          notes: null,
          early: first,
          current: first?.abs_path ?? null,
          favorites: noteLists.getFavorites(path),
          recents: first ? pushRecent(path, first.rel_path, recents) : recents,
        });
        // The listing of a large vault is a long message to take in: it waits until the
        // note has been drawn. The watch has started before it, so whatever changes after
        // it is seen.
        await afterNextPaint();
        loader.prepare();
        await watching;
        if (!current()) return;
        const listed = loader.list();
        // The texts load while the listing arrives and is drawn.
        loader.load().catch(failed);
        const notes = await listed;
        // The backend's pick follows the same rule; should the listing say otherwise
        // (the vault changed meanwhile), the listing's pick opens, unless the user has
        // moved on. The listing's arrival (handed to the index workers), its links
        // (made by the pick), its tree and the drawing of the tree each take a task of
        // their own, so that none of them holds the window up for long.
        await nextTask();
        if (!current()) return;
        const pick = VaultLoader.openingOf(notes);
        await nextTask();
        if (!current()) return;
        void indexesOf(notes).tree;
        await nextTask();
        if (!current()) return;
        dispatch({ type: "listed", path, notes });
        if (pick !== null && pick.abs_path !== first?.abs_path && stateRef.current.currentNote === (first?.abs_path ?? null))
          dispatch({
            type: "default-note",
            absPath: pick.abs_path,
            recents: pushRecent(path, pick.rel_path, stateRef.current.recents),
          });
      } catch (e) {
        failed(e);
      }
    },
    [newLoader],
  );

  const openNoteAction = useCallback((note: VaultNote) => {
    const st = stateRef.current;
    const recents = st.activeVault === null ? st.recents : pushRecent(st.activeVault, note.rel_path, st.recents);
    dispatch({ type: "note-opened", absPath: note.abs_path, recents });
  }, []);

  const openFolder = useCallback((path: string) => dispatch({ type: "folder-opened", path }), []);
  const selectView = useCallback((view: View) => dispatch({ type: "view-selected", view }), []);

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
      settings = await commandApi.addVault(lastPathPiece(picked, "Vault"), picked);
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

  const saveNote = async (text: string) => {
    const note = openNote;
    const path = stateRef.current.activeVault;
    if (!note || !handle || path === null) throw new Error("No note is open");
    await handle.write(note.abs_path, text);
    await reloadNotes(path);
    dispatch({ type: "editing", on: false });
    return note;
  };

  // ---- effects -------------------------------------------------------------------
  // Start-up: settings, then the active vault or the welcome screen. The flag keeps a
  // second mount of the same shell (React's strict mode) from starting twice.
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
  }, [openVault]);

  // Which vaults are git repositories; answers for an older vault list are dropped.
  // Only a new vault list starts a check, whatever check function is current then;
  // the first waits until start-up has shown the vault, so that it does not queue
  // ahead of what the first note needs.
  const gitGate = useRef(latestOnly());
  const checkVaults = useEffectEvent((vaults: WorkspaceState["vaults"]) => {
    gitGate.current(checkGitVaults(vaults, isGitRepo), (paths) => dispatch({ type: "git-vaults", paths }));
  });
  const starting = s.phase === "loading";
  useEffect(() => {
    if (!starting) checkVaults(s.vaults);
  }, [s.vaults, starting]);

  // While the index loads, a listed note that is opened is read on its own.
  const reading = useRef(new Set<string>());
  useEffect(() => {
    const loader = loaderRef.current;
    const path = s.currentNote;
    if (!openNotePending || path === null || loader === null || reading.current.has(path)) return;
    const listed = find.byAbs(path);
    if (!listed) return;
    reading.current.add(path);
    loader.readOne(listed).then((note) => {
      reading.current.delete(path);
      if (loaderRef.current === loader) dispatch({ type: "early-note", path: loader.path, note });
    });
  }, [openNotePending, s.currentNote, find]);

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

  return {
    state: s,
    stateRef,
    dispatch,
    linkIndex,
    backlinks,
    tree,
    noteNames,
    openNote,
    openNotePending,
    outgoing,
    favoriteNotes,
    recentNotes,
    reloadNotes,
    openVault,
    openNoteAction,
    openFolder,
    selectView,
    toggleFavorite,
    addVault,
    selectVault,
    removeVault,
    saveNote,
  };
}
