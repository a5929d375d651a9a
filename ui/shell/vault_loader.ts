// Loading the open vault and keeping it up to date. Opening asks the backend which note
// the vault opens on and reads that note alone, so it shows at once at any vault size;
// the listing (names, paths and stamps, no texts) then brings the folder tree, and the
// full list loads and is indexed: it starts as soon as the backend has listed the vault
// and said where to cut the list into parts, while the listing's entries still arrive.
// After a change
// on disk the vault watch's log tells which paths changed since the last load: only
// those are read, and the indexes are updated for them alone. When the log cannot tell
// (the watcher overflowed, no watch runs) a fresh listing is compared with the stamps
// instead; a large change set loads the whole list. Loads and reloads go through one
// queue: at most one waits.
import { whenIdle } from "../kit/idle";
import { commandApi, listNotesStreamed, loadVaultStreamed } from "../bridge/commands";
import { BridgeError, noteListRequest } from "../bridge/invoke";
import type { ListingSplit } from "../bridge/note_lines";
import {
  INDEX_WORKERS,
  IndexWorkerUnavailable,
  loadIndexedInWorker,
  startIndexWorkers,
} from "../notes/index_worker_client";
import type { NoteEntry, OpeningEntry, VaultChanges } from "../bridge/types";
import { indexesOf, noteLookup } from "../notes/incremental_index";
import { indexNotes, resolveLink } from "../notes/note_index";
import type { VaultNote } from "../notes/types";
import {
  FULL_RELOAD_ABOVE,
  applyChangeSet,
  applyReload,
  byAbsPath,
  indexFresh,
  planReload,
  stampsOf,
  stubNote,
} from "../notes/vault_index";
import { ReloadQueue } from "./reload_queue";
import { OPENING_LINKS, defaultNote } from "./workspace_state";

export interface LoaderApi {
  /** The note the vault opens on, found without listing it: what the first of `links` names, else the first note. */
  openingNote(vaultPath: string, links: readonly string[]): Promise<OpeningEntry | null>;
  /** The listing; `split` asks where to cut the list into parts (told as soon as the vault has been listed, where the transport streams). */
  listNotes(vaultPath: string, split?: ListingSplit): Promise<NoteEntry[]>;
  /** What the vault watch saw change since `since` (`""`: only the current number). */
  vaultChanges(vaultPath: string, since: string): Promise<VaultChanges>;
  readNote(absPath: string): Promise<string>;
  /**
   * The whole note list, indexed. `bounds` (paths in load order) cut it into parts that
   * may load side by side; `listing` is the listing the load started from, which the
   * notes' links may be resolved against while they load; `packed`: the parts are asked
   * for packed (see PACKED_PART_MAX_BYTES).
   */
  loadIndexed(
    vaultPath: string,
    bounds?: readonly string[],
    listing?: Promise<readonly NoteEntry[]>,
    packed?: boolean,
  ): Promise<VaultNote[]>;
  /**
   * Gets ready for `loadIndexed` (starts what it runs on), so that it starts sooner;
   * `inParts`: the list will load in parts, each on a reader of its own.
   */
  prepare?(inParts: boolean): void;
}

export const mainThreadApi: LoaderApi = {
  openingNote: (path, links) => commandApi.openingNote(path, links.join("\n")),
  listNotes: (path, split) => listNotesStreamed(path, split),
  vaultChanges: (path, since) => commandApi.vaultChanges(path, since),
  readNote: (path) => commandApi.readNote(path),
  loadIndexed: async (path) => indexNotes(await loadVaultStreamed(path)),
};

/**
 * Loads and indexes the full list in a worker where the transport streams it; on the
 * window's thread where no worker can start (the unit tests' DOM has none).
 */
export const workerApi: LoaderApi = {
  ...mainThreadApi,
  // A worker's script takes a while to load, and a part's load starts as soon as the
  // listing tells where the parts begin: the workers for every part start now.
  prepare: (inParts) => startIndexWorkers(inParts ? INDEX_WORKERS : 1),
  loadIndexed: async (path, bounds, listing, packed) => {
    const request = await noteListRequest();
    if (request !== null) {
      try {
        const notes = await loadIndexedInWorker(request, path, bounds, listing, packed);
        mark("oq:index-worker");
        return notes;
      } catch (e) {
        if (!(e instanceof IndexWorkerUnavailable)) throw new BridgeError(e instanceof Error ? e.message : String(e));
      }
    }
    return mainThreadApi.loadIndexed(path);
  },
};

function mark(name: string): void {
  if (typeof performance !== "undefined" && typeof performance.mark === "function") performance.mark(name);
}

/** A listing asked for, and where it cuts the list into parts. */
interface Listing {
  entries: Promise<NoteEntry[]>;
  cuts: Promise<Cuts>;
}

/** Where a listing cuts the list, and whether its parts are asked for packed. */
interface Cuts {
  bounds: string[];
  packed: boolean;
}

/**
 * The most text per part for which the note list is asked for packed. The desktop's
 * web view leaves what it unpacks to its collector without counting it, so the unpacked
 * pieces of a large list pile up in the workers: at 50,000 notes (66 MB a part) the
 * window peaked half a gigabyte higher packed. Up to this size the pile stays small,
 * and a packed list reaches the workers in about a quarter of the reads.
 */
export const PACKED_PART_MAX_BYTES = 24 * 1024 * 1024;

/** How a load came about: the vault's first load, the whole list again, or only the changes. */
export type LoadKind = "first" | "full" | "changes";

export class VaultLoader {
  /** The notes as last loaded (empty until the first load finishes). */
  notes: VaultNote[] = [];
  // Each note's stamp and each note by its path, for the next reload: worked out from the
  // last listing and load once the window is idle (or when a reload needs them first),
  // not as the index becomes ready.
  private stampsMap = new Map<string, string>();
  private byPathMap = new Map<string, VaultNote>();
  /**
   * The last load's listing and the notes now, while their maps are still to be made,
   * with the stamps that changes read since have set (null: the note is gone).
   */
  private last: { listing: readonly NoteEntry[]; notes: readonly VaultNote[]; stamps: Map<string, string | null> } | null = null;
  /** The watch log's number the notes are up to date with; null: list the vault. */
  private since: string | null = null;
  private listing: Listing | null = null;
  /** The watch log's number asked for beside the listing, for the first load to take. */
  private listingSince: Promise<string | null> | null = null;
  /** What the opening note said: the list will load in parts. */
  private inParts = false;
  /** Whether a load has finished: the first to finish is reported as the first load. */
  private loaded = false;
  private readonly queue = new ReloadQueue(() => this.reloadNow());

  private get stamps(): Map<string, string> {
    this.settleLast();
    return this.stampsMap;
  }

  private get byPath(): Map<string, VaultNote> {
    this.settleLast();
    return this.byPathMap;
  }

  private settleLast(): void {
    if (this.last === null) return;
    this.stampsMap = stampsOf(this.last.listing);
    for (const [path, stamp] of this.last.stamps) {
      if (stamp === null) this.stampsMap.delete(path);
      else this.stampsMap.set(path, stamp);
    }
    this.byPathMap = byAbsPath(this.last.notes);
    this.last = null;
  }

  constructor(
    readonly path: string,
    private readonly api: LoaderApi,
    private readonly onLoaded: (notes: VaultNote[], kind: LoadKind) => void,
  ) {}

  /** The note the vault opens on (the shell's default-note rule), read and indexed; null for an empty vault. */
  async opening(): Promise<VaultNote | null> {
    const entry = await this.api.openingNote(this.path, OPENING_LINKS);
    this.inParts = entry?.in_parts === true;
    return entry === null ? null : this.readOne(entry);
  }

  /** Gets the full load ready to start (its workers loaded) while the first note shows. */
  prepare(): void {
    this.api.prepare?.(this.inParts);
  }

  /** Every note in load order, texts not read; the first load takes this listing. */
  async list(): Promise<VaultNote[]> {
    this.listingSince = this.changeNumber();
    this.listing = this.askListing();
    return (await this.listing.entries).map(stubNote);
  }

  // The listing, asked where to cut the list into one part per index worker. Where the
  // transport does not stream, the cuts are known (none) once the entries are.
  private askListing(): Listing {
    let cut!: (cuts: Cuts) => void;
    let failed!: (e: unknown) => void;
    const cuts = new Promise<Cuts>((resolve, reject) => {
      cut = resolve;
      failed = reject;
    });
    const onBounds = (bounds: string[], bytes: number | null) =>
      cut({ bounds, packed: bytes !== null && bytes <= PACKED_PART_MAX_BYTES * (bounds.length + 1) });
    const entries = this.api.listNotes(this.path, { parts: INDEX_WORKERS, onBounds });
    entries.then(() => cut({ bounds: [], packed: false }), failed);
    cuts.catch(() => {});
    return { entries, cuts };
  }

  /**
   * The note the listed vault opens on by the shell's own rule. The link index is the
   * one kept for the list, which the workspace then draws from.
   */
  static openingOf(notes: readonly VaultNote[]): VaultNote | null {
    const { linkIndex } = indexesOf(notes);
    return defaultNote(notes, (text) => resolveLink(linkIndex, text));
  }

  /** One listed note read and indexed; an unreadable one has an empty text, as in a full load. */
  async readOne(note: Pick<VaultNote, "rel_path" | "abs_path" | "name">): Promise<VaultNote> {
    const content = await this.api.readNote(note.abs_path).catch(() => "");
    return indexNotes([{ rel_path: note.rel_path, abs_path: note.abs_path, name: note.name, content }])[0];
  }

  /**
   * The full load, first in the queue. After `list` it starts once the backend has
   * listed the vault (every stamp taken), not once the entries have all arrived.
   */
  load(): Promise<void> {
    return this.queue.request(async () => {
      const since = await (this.listingSince ?? this.changeNumber());
      const listing = this.listing ?? this.askListing();
      this.listing = null;
      this.listingSince = null;
      const { bounds, packed } = await listing.cuts;
      const notes = await this.api.loadIndexed(this.path, bounds, listing.entries, packed);
      this.finish(await listing.entries, notes, "first", since);
    });
  }

  /** Reads what changed on disk (queued behind a running load). */
  reload(): Promise<void> {
    return this.queue.request();
  }

  // The watch log's number now, taken before anything is read: whatever changes after
  // it is in the log for the next reload. Null when there is no log to ask.
  private async changeNumber(): Promise<string | null> {
    const now = await this.api.vaultChanges(this.path, "").catch(() => null);
    return now === null || now.seq === "0" ? null : now.seq;
  }

  private async reloadNow(): Promise<void> {
    mark("oq:reload-start");
    if (this.since !== null) {
      const changes = await this.api.vaultChanges(this.path, this.since).catch(() => null);
      if (changes !== null && changes.complete && changes.notes.length + changes.gone.length <= FULL_RELOAD_ABOVE) {
        if (await this.applyChanges(changes)) return;
      }
    }
    const since = await this.changeNumber();
    const asked = this.askListing();
    const listing = await asked.entries;
    const loaded = this.byPath;
    const plan = planReload(listing, this.stamps, loaded);
    if (plan.full) {
      const { bounds, packed } = await asked.cuts;
      this.finish(listing, await this.api.loadIndexed(this.path, bounds, asked.entries, packed), "full", since);
      return;
    }
    if (plan.read.length === 0 && plan.removed === 0) {
      this.finish(listing, this.notes, "changes", since);
      return;
    }
    const texts = await Promise.all(plan.read.map((e) => this.api.readNote(e.abs_path).catch(() => "")));
    const fresh = indexFresh(
      plan.read.map((e, i) => ({ rel_path: e.rel_path, abs_path: e.abs_path, name: e.name, content: texts[i] })),
    );
    this.finish(listing, applyReload(listing, loaded, fresh), "changes", since);
  }

  // Reads the notes the log names and drops those gone, without listing the vault. A
  // path gone may have been a folder: the notes below it go too. False when only a
  // listing can tell where a new note goes.
  private async applyChanges(changes: VaultChanges): Promise<boolean> {
    // Nothing since the last reload (the watch's settle after a change already read, a
    // save's own write): the list stays the same list, and so do its indexes. A new list
    // of the same notes would have every index made again, over a second at 50,000.
    if (changes.notes.length === 0 && changes.gone.length === 0) {
      this.since = changes.seq;
      this.onLoaded(this.notes, "changes");
      return true;
    }
    const texts = await Promise.all(changes.notes.map((e) => this.api.readNote(e.abs_path).catch(() => "")));
    const fresh = indexFresh(
      changes.notes.map((e, i) => ({ rel_path: e.rel_path, abs_path: e.abs_path, name: e.name, content: texts[i] })),
    );
    // Before the maps of the last load are made (a change right after it), the notes are
    // found through the list's link index rather than by making them now: at 50,000
    // notes that cost the desktop window 74 ms of the change's way to the screen.
    const last = this.last;
    const lookup = last === null ? null : noteLookup(this.notes, indexesOf(this.notes).linkIndex, this.path);
    const byPath = lookup === null ? this.byPathMap : { get: lookup.byAbs, has: (path: string) => lookup.byAbs(path) !== undefined };
    const applied = applyChangeSet(this.notes, byPath, [...fresh.values()], changes.gone);
    if (applied === null) return false;
    const { notes, removed, added } = applied;
    if (last !== null) {
      for (const n of removed) last.stamps.set(n.abs_path, null);
      for (const e of changes.notes) last.stamps.set(e.abs_path, e.stamp);
      last.notes = notes;
    } else {
      for (const n of removed) {
        this.byPathMap.delete(n.abs_path);
        this.stampsMap.delete(n.abs_path);
      }
      for (const e of changes.notes) this.stampsMap.set(e.abs_path, e.stamp);
      for (const n of added) this.byPathMap.set(n.abs_path, n);
    }
    this.since = changes.seq;
    this.notes = notes;
    this.onLoaded(notes, "changes");
    return true;
  }

  // The stamps are the listing's, taken before the texts were read: a note rewritten
  // meanwhile differs from its stamp at the next listing and is read again. Likewise
  // `since` was taken before the texts were read.
  //
  // Whichever load finishes first is the vault's first: a change seen before the first
  // load was asked for starts a reload, which the first load's request then joins, so
  // that reload loads the vault in its place.
  private finish(listing: readonly NoteEntry[], notes: VaultNote[], kind: LoadKind, since: string | null): void {
    this.last = { listing, notes, stamps: new Map() };
    whenIdle(() => this.settleLast());
    this.since = since;
    this.notes = notes;
    const first = !this.loaded;
    this.loaded = true;
    this.onLoaded(notes, first ? "first" : kind);
  }
}
