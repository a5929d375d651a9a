// The workspace's state and its transitions, kept free of React and of I/O so that
// every rule (phases, what opening a vault resets, which reloads count) is plain data.
import type { Vault } from "../bridge/types";
import type { VaultNote } from "../notes/types";
import { INITIAL_SYNC_STATE, type SyncMode, type SyncState } from "./sync_seam";
import type { ViewId } from "./view_registry";

export type Phase = "loading" | "ready" | "error" | "needs-vault";

/**
 * "loading" while a vault shows from its listing (names and paths, texts not read) and
 * the full load runs; "ready" once every note is loaded and indexed.
 */
export type IndexState = "loading" | "ready";

/** What the main area shows: the note page, or one of the registered views (view_registry.tsx). */
export type View = "note" | ViewId;

export interface WorkspaceState {
  phase: Phase;
  vaults: Vault[];
  activeVault: string | null;
  gitVaults: ReadonlySet<string>;
  /** While the index loads: every listed note, texts not read (see `early`). */
  notes: VaultNote[];
  /** False while the open vault's listing is still coming (`notes` is empty until then). */
  listed: boolean;
  indexState: IndexState;
  /** While the index loads: the notes read one by one so far, by `abs_path`. */
  early: ReadonlyMap<string, VaultNote>;
  /** Counts the reloads applied, so that each one can be seen to have been drawn. */
  reloads: number;
  /** `abs_path` of the open note; it stays set when the note disappears from disk. */
  currentNote: string | null;
  editing: boolean;
  errorText: string;
  view: View;
  folderPath: string;
  favorites: string[];
  recents: string[];
  switcherOpen: boolean;
  syncMode: SyncMode;
  syncState: SyncState;
  /** Id of the running guided tour. */
  tour: string | null;
  vaultNotice: boolean;
}

export const INITIAL_STATE: WorkspaceState = {
  phase: "loading",
  vaults: [],
  activeVault: null,
  gitVaults: new Set(),
  notes: [],
  listed: true,
  indexState: "ready",
  early: new Map(),
  reloads: 0,
  currentNote: null,
  editing: false,
  errorText: "",
  view: "note",
  folderPath: "",
  favorites: [],
  recents: [],
  switcherOpen: false,
  syncMode: "auto",
  syncState: INITIAL_SYNC_STATE,
  tour: null,
  vaultNotice: false,
};

export type WorkspaceAction =
  | { type: "settings-loaded"; vaults: Vault[]; syncMode: SyncMode }
  | { type: "needs-vault" }
  | { type: "failed"; text: string }
  | {
      type: "vault-opened";
      path: string;
      /** Null while the listing is still coming ("listed" brings it). */
      notes: VaultNote[] | null;
      favorites: string[];
      recents: string[];
      /** Set when `notes` is the listing, or is to come, and the full load still runs. */
      early?: VaultNote | null;
      /** The note the vault opens on, when already known (`early` holds it read). */
      current?: string | null;
    }
  | { type: "listed"; path: string; notes: VaultNote[] }
  | { type: "notes-loaded"; path: string; notes: VaultNote[] }
  | { type: "index-ready"; path: string; notes: VaultNote[] }
  | { type: "early-note"; path: string; note: VaultNote }
  | { type: "vaults-changed"; vaults: Vault[] }
  | { type: "vault-closed" }
  | { type: "git-vaults"; paths: ReadonlySet<string> }
  | { type: "note-opened"; absPath: string; recents: string[] }
  | { type: "default-note"; absPath: string; recents: string[] }
  | { type: "folder-opened"; path: string }
  | { type: "view-selected"; view: View }
  | { type: "editing"; on: boolean }
  | { type: "favorites-changed"; favorites: string[] }
  | { type: "switcher"; open: boolean | "toggle" }
  | { type: "tour"; id: string | null }
  | { type: "vault-notice"; on: boolean }
  | { type: "sync-mode"; mode: SyncMode }
  | { type: "sync-state"; update: (state: SyncState) => SyncState };

export function workspaceReducer(s: WorkspaceState, a: WorkspaceAction): WorkspaceState {
  switch (a.type) {
    case "settings-loaded":
      return { ...s, vaults: a.vaults, syncMode: a.syncMode };
    case "needs-vault":
      return { ...s, phase: "needs-vault" };
    case "failed":
      return { ...s, phase: "error", errorText: a.text, editing: false };
    case "vault-opened":
      return {
        ...s,
        phase: "ready",
        activeVault: a.path,
        notes: a.notes ?? [],
        listed: a.notes !== null,
        indexState: a.early === undefined ? "ready" : "loading",
        early: a.early ? new Map([[a.early.abs_path, a.early]]) : new Map(),
        favorites: a.favorites,
        recents: a.recents,
        currentNote: a.current ?? null,
        view: "note",
        editing: false,
        errorText: "",
      };
    case "listed":
      if (a.path !== s.activeVault || s.listed) return s;
      return { ...s, notes: a.notes, listed: true };
    case "notes-loaded":
      // A reload that finishes after another vault was opened belongs to the old
      // vault: keeping it would show one vault's notes under another's name.
      if (a.path !== s.activeVault) return s;
      return { ...s, notes: a.notes, reloads: s.reloads + 1 };
    case "index-ready":
      if (a.path !== s.activeVault) return s;
      return { ...s, notes: a.notes, listed: true, indexState: "ready", early: new Map() };
    case "early-note":
      if (a.path !== s.activeVault || s.indexState !== "loading") return s;
      return { ...s, early: new Map(s.early).set(a.note.abs_path, a.note) };
    case "vaults-changed":
      return { ...s, vaults: a.vaults };
    case "vault-closed":
      return {
        ...s,
        phase: "needs-vault",
        activeVault: null,
        notes: [],
        listed: true,
        indexState: "ready",
        early: new Map(),
        currentNote: null,
        favorites: [],
        recents: [],
        editing: false,
        view: "note",
      };
    case "git-vaults":
      return { ...s, gitVaults: a.paths };
    case "note-opened":
      return { ...s, currentNote: a.absPath, recents: a.recents, editing: false, view: "note" };
    case "default-note":
      return { ...s, currentNote: a.absPath, recents: a.recents };
    case "folder-opened":
      return { ...s, folderPath: a.path, view: "folder", editing: false };
    case "view-selected":
      return { ...s, view: a.view, editing: false };
    case "editing":
      return { ...s, editing: a.on };
    case "favorites-changed":
      return { ...s, favorites: a.favorites };
    case "switcher":
      return { ...s, switcherOpen: a.open === "toggle" ? !s.switcherOpen : a.open };
    case "tour":
      return { ...s, tour: a.id };
    case "vault-notice":
      return { ...s, vaultNotice: a.on };
    case "sync-mode":
      return { ...s, syncMode: a.mode };
    case "sync-state":
      return { ...s, syncState: a.update(s.syncState) };
  }
}

/**
 * The note a vault opens on: the one "Orvo Business Map" resolves to, else the one
 * "Home" resolves to, else the first in load order; none for an empty vault.
 */
export const OPENING_LINKS: readonly string[] = ["Orvo Business Map", "Home"];

export function defaultNote(
  notes: readonly VaultNote[],
  resolve: (linkText: string) => VaultNote | null | undefined,
): VaultNote | null {
  for (const link of OPENING_LINKS) {
    const found = resolve(link);
    if (found) return found;
  }
  return notes[0] ?? null;
}

/**
 * Everything after the last "/" of a folder path, trailing slashes ignored, so a folder
 * chosen as "/srv/Team Vault/" gives "Team Vault" rather than a blank; `whenNone` for the
 * root or an empty path. It names a vault added from a folder (`whenNone` "Vault") and is
 * shown under a vault's name in the picker (`whenNone` "/").
 */
export function lastPathPiece(path: string, whenNone: string): string {
  const trimmed = path.replace(/\/+$/, "");
  const piece = trimmed.slice(trimmed.lastIndexOf("/") + 1);
  return piece === "" ? whenNone : piece;
}

/** Stored relative paths turned back into notes; missing ones dropped, order kept. */
export function notesForPaths(paths: readonly string[], byPath: (relPath: string) => VaultNote | undefined): VaultNote[] {
  const out: VaultNote[] = [];
  for (const p of paths) {
    const note = byPath(p);
    if (note) out.push(note);
  }
  return out;
}

/** The folder paths on the way to a note: "a/b/c.md" gives "a" and "a/b". */
export function ancestorFolders(relPath: string): string[] {
  const pieces = relPath.split("/");
  const out: string[] = [];
  for (let i = 1; i < pieces.length; i++) out.push(pieces.slice(0, i).join("/"));
  return out;
}

/**
 * Lets only the latest of several overlapping requests take effect: a result that
 * arrives after a newer request was started is dropped.
 */
export function latestOnly() {
  let generation = 0;
  return function run<T>(pending: Promise<T>, apply: (value: T) => void): Promise<boolean> {
    const mine = ++generation;
    return pending.then((value) => {
      if (mine !== generation) return false;
      apply(value);
      return true;
    });
  };
}

/** Asks every vault at once whether it is a git repository; a failure counts as no. */
export async function checkGitVaults(
  vaults: readonly Vault[],
  isGitRepo: (path: string) => Promise<boolean>,
): Promise<Set<string>> {
  const answers = await Promise.all(
    vaults.map((v) =>
      Promise.resolve()
        .then(() => isGitRepo(v.path))
        .then(
          (yes) => yes === true,
          () => false,
        ),
    ),
  );
  return new Set(vaults.filter((_, i) => answers[i]).map((v) => v.path));
}
