import { describe, expect, it, vi } from "vitest";
import type { Note, NoteEntry, OpeningEntry, VaultChanges } from "../bridge/types";
import { indexesOf } from "../notes/incremental_index";
import { indexNotes } from "../notes/note_index";
import { FULL_RELOAD_ABOVE, stubNote } from "../notes/vault_index";
import { ReloadQueue } from "./reload_queue";
import { PACKED_PART_MAX_BYTES, VaultLoader, type LoadKind, type LoaderApi } from "./vault_loader";

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

describe("ReloadQueue", () => {
  it("runs one reload at a time and lets at most one wait behind it", async () => {
    let runs = 0;
    let running = 0;
    const gates: ReturnType<typeof deferred>[] = [];
    const queue = new ReloadQueue(async () => {
      runs += 1;
      running += 1;
      expect(running).toBe(1);
      const gate = deferred();
      gates.push(gate);
      await gate.promise;
      running -= 1;
    });
    const first = queue.request();
    await Promise.resolve();
    const waiting = [queue.request(), queue.request(), queue.request()];
    expect(waiting[1]).toBe(waiting[0]);
    expect(queue.pending).toEqual({ running: true, waiting: true });
    gates[0].resolve();
    await first;
    await new Promise((r) => setTimeout(r, 0));
    expect(runs).toBe(2);
    // A request while the second runs waits for a third run.
    const third = queue.request();
    gates[1].resolve();
    await Promise.all(waiting);
    await new Promise((r) => setTimeout(r, 0));
    gates[2].resolve();
    await third;
    expect(runs).toBe(3);
    expect(queue.pending).toEqual({ running: false, waiting: false });
  });

  it("runs the waiting reload even when the one before it failed", async () => {
    let runs = 0;
    const queue = new ReloadQueue(async () => {
      runs += 1;
      if (runs === 1) throw new Error("gone");
    });
    const first = queue.request();
    const second = queue.request();
    await expect(first).rejects.toThrow("gone");
    await second;
    expect(runs).toBe(2);
  });
});

/** Files by relative path; every write and removal goes into the watch's log. */
class WatchedFiles extends Map<string, { content: string; stamp: number }> {
  log: { seq: number; path: string }[] = [];
  seq = 1;
  override set(rel: string, f: { content: string; stamp: number }) {
    this.log?.push({ seq: ++this.seq, path: rel });
    return super.set(rel, f);
  }
  override delete(rel: string) {
    this.log.push({ seq: ++this.seq, path: rel });
    return super.delete(rel);
  }
}

/** A vault in memory behind the loader's calls, counting them, with the watch's log. */
class FakeVault implements LoaderApi {
  files = new WatchedFiles();
  reads: string[] = [];
  lists = 0;
  fullLoads = 0;
  /** False: the log cannot tell (as after the watcher's overflow). */
  logAnswers = true;
  gate: Promise<void> | null = null;

  async vaultChanges(_vault: string, since: string): Promise<VaultChanges> {
    const seq = String(this.files.seq);
    if (since === "" || !this.logAnswers) return { seq, complete: false, notes: [], gone: [] };
    const paths = [...new Set(this.files.log.filter((e) => e.seq > Number(since)).map((e) => e.path))];
    const listed = await this.entries();
    return {
      seq,
      complete: true,
      notes: listed.filter((e) => paths.includes(e.rel_path)),
      gone: paths.filter((p) => !this.files.has(p) && ![...this.files.keys()].some((k) => k.startsWith(p + "/"))).map((p) => "/v/" + p),
    };
  }

  set(rel: string, content: string) {
    const before = this.files.get(rel);
    this.files.set(rel, { content, stamp: (before?.stamp ?? 0) + 1 });
  }
  private notes(): Note[] {
    return [...this.files.keys()].sort().map((rel) => ({
      rel_path: rel,
      abs_path: "/v/" + rel,
      name: rel.replace(/\.md$/, ""),
      content: this.files.get(rel)!.content,
    }));
  }
  async listNotes(): Promise<NoteEntry[]> {
    this.lists += 1;
    return this.entries();
  }
  /** Whether the opening note says the list loads in parts. */
  inParts = false;
  // The shell's own rule over the listing, standing in for the backend's walk.
  async openingNote(): Promise<OpeningEntry | null> {
    const entries = await this.entries();
    const pick = VaultLoader.openingOf(entries.map(stubNote));
    const entry = entries.find((e) => e.abs_path === pick?.abs_path);
    return entry === undefined ? null : { ...entry, in_parts: this.inParts };
  }
  private async entries(): Promise<NoteEntry[]> {
    return this.notes().map((n) => ({ ...n, size: n.content.length, stamp: String(this.files.get(n.rel_path)!.stamp) }));
  }
  async readNote(absPath: string): Promise<string> {
    this.reads.push(absPath);
    const f = this.files.get(absPath.slice(3));
    if (!f) throw new Error("No such file or directory (os error 2)");
    return f.content;
  }
  async loadIndexed() {
    this.fullLoads += 1;
    if (this.gate) await this.gate;
    return indexNotes(this.notes());
  }
}

function loaderFor(vault: FakeVault) {
  const loads: { names: string[]; kind: LoadKind }[] = [];
  const loader = new VaultLoader("/v", vault, (notes, kind) => loads.push({ names: notes.map((n) => n.name), kind }));
  return { loader, loads };
}

describe("VaultLoader", () => {
  it("opens on the default note read alone, then loads the rest", async () => {
    const vault = new FakeVault();
    vault.set("Alpha.md", "a");
    vault.set("Home.md", "home text");
    vault.set("Zed.md", "z");
    const { loader, loads } = loaderFor(vault);
    const first = await loader.opening();
    expect(first?.content).toBe("home text");
    expect(vault.reads).toEqual(["/v/Home.md"]);
    expect([vault.lists, vault.fullLoads]).toEqual([0, 0]);
    const notes = await loader.list();
    expect(notes.map((n) => n.name)).toEqual(["Alpha", "Home", "Zed"]);
    await loader.load();
    expect(loads).toEqual([{ names: ["Alpha", "Home", "Zed"], kind: "first" }]);
    // The listing served the first load.
    expect(vault.lists).toBe(1);
  });

  it("reports the first load to finish as the first, though a change on disk started a reload before it", async () => {
    const vault = new FakeVault();
    vault.set("Home.md", "home");
    vault.set("a.md", "a");
    const { loader, loads } = loaderFor(vault);
    await loader.opening();
    await loader.list();
    // A change seen while the note showed: its reload runs before the load is asked for,
    // and the load's request joins the reload waiting behind it.
    vault.set("b.md", "b");
    const reloaded = loader.reload();
    const loaded = loader.load();
    await Promise.all([reloaded, loaded]);
    expect(loads.map((l) => l.kind)).toEqual(["first", "changes"]);
    expect(loads[0].names).toEqual(["Home", "a", "b"]);
  });

  it("gets its readers ready for a list in parts when the opening note says so", async () => {
    const prepared: boolean[] = [];
    for (const inParts of [false, true]) {
      const vault = new FakeVault();
      vault.set("Home.md", "home");
      vault.inParts = inParts;
      const api: LoaderApi = {
        openingNote: () => vault.openingNote(),
        readNote: (path) => vault.readNote(path),
        vaultChanges: (path, since) => vault.vaultChanges(path, since),
        listNotes: () => vault.listNotes(),
        loadIndexed: () => vault.loadIndexed(),
        prepare: (parts) => prepared.push(parts),
      };
      const loader = new VaultLoader("/v", api, () => {});
      await loader.opening();
      loader.prepare();
    }
    expect(prepared).toEqual([false, true]);
  });

  // The parts are asked for packed while the listed text per part is small enough.
  it.each([
    [2, true],
    [PACKED_PART_MAX_BYTES * 2, true],
    [PACKED_PART_MAX_BYTES * 2 + 1, false],
    [null, false],
  ])("starts the first load on the listing's cuts, before its entries have arrived (%s bytes)", async (bytes, packed) => {
    const vault = new FakeVault();
    vault.set("a.md", "a");
    vault.set("m.md", "m");
    const entriesHeld = deferred();
    const asked: [readonly string[] | undefined, boolean | undefined][] = [];
    const api: LoaderApi = {
      openingNote: () => vault.openingNote(),
      readNote: (path) => vault.readNote(path),
      vaultChanges: (path, since) => vault.vaultChanges(path, since),
      listNotes: async (_path, split) => {
        split?.onBounds(["m.md"], bytes);
        await entriesHeld.promise;
        return vault.listNotes();
      },
      loadIndexed: async (_path, bounds, _listing, asPacked) => {
        asked.push([bounds, asPacked]);
        return vault.loadIndexed();
      },
    };
    const loads: LoadKind[] = [];
    const loader = new VaultLoader("/v", api, (_notes, kind) => loads.push(kind));
    const listed = loader.list();
    const loaded = loader.load();
    await new Promise((r) => setTimeout(r, 0));
    expect(asked).toEqual([[["m.md"], packed]]);
    // The load waits for the entries (the stamps) before it counts as done.
    expect(loads).toEqual([]);
    entriesHeld.resolve();
    await Promise.all([listed, loaded]);
    expect(loads).toEqual(["first"]);
  });

  it.each([
    ["from the watch's log, without listing the vault", true],
    ["from a fresh listing when the log cannot tell", false],
  ])("reads only the changed notes after a change (%s), and loads everything after a burst", async (_, log) => {
    const vault = new FakeVault();
    vault.logAnswers = log;
    for (let i = 0; i < FULL_RELOAD_ABOVE + 5; i++) vault.set(`n${String(i).padStart(4, "0")}.md`, "x");
    vault.set("f/one.md", "1");
    vault.set("f/g/two.md", "2");
    const { loader, loads } = loaderFor(vault);
    await loader.load();
    const listsAfterLoad = vault.lists;
    vault.set("n0001.md", "changed");
    vault.files.delete("n0002.md");
    vault.set("new.md", "[[n0001]]");
    // A folder removed as a whole: the watch names the folder alone.
    for (const p of ["f/one.md", "f/g/two.md"]) Map.prototype.delete.call(vault.files, p);
    vault.files.log.push({ seq: ++vault.files.seq, path: "f" });
    await loader.reload();
    expect(vault.reads.sort()).toEqual(["/v/n0001.md", "/v/new.md"]);
    expect(vault.lists - listsAfterLoad).toBe(log ? 0 : 1);
    expect(loads.at(-1)?.kind).toBe("changes");
    expect(loader.notes.find((n) => n.name === "n0001")?.content).toBe("changed");
    expect(loader.notes.some((n) => n.name === "n0002")).toBe(false);
    expect(loader.notes.filter((n) => n.rel_path.startsWith("f/"))).toEqual([]);
    expect(loader.notes.map((n) => n.rel_path)).toEqual(
      [...vault.files.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)),
    );

    vault.reads = [];
    for (let i = 0; i <= FULL_RELOAD_ABOVE; i++) vault.set(`n${String(i + 3).padStart(4, "0")}.md`, "pulled");
    await loader.reload();
    expect(loads.at(-1)?.kind).toBe("full");
    expect(vault.fullLoads).toBe(2);
    expect(vault.reads).toEqual([]);
    expect(loader.notes.filter((n) => n.content === "pulled")).toHaveLength(FULL_RELOAD_ABOVE + 1);
  });

  it("keeps the same list, and so its indexes, after a reload that finds nothing changed", async () => {
    const vault = new FakeVault();
    vault.set("a.md", "[[b]]");
    vault.set("b.md", "two");
    const { loader, loads } = loaderFor(vault);
    await loader.load();
    vault.set("b.md", "two again");
    await loader.reload();
    const changed = loader.notes;
    const indexes = indexesOf(changed);
    // The watch's settle after the change: the log holds nothing newer.
    await loader.reload();
    expect(loads.map((l) => l.kind)).toEqual(["first", "changes", "changes"]);
    expect(vault.reads).toEqual(["/v/b.md"]);
    expect(loader.notes).toBe(changed);
    expect(indexesOf(loader.notes)).toBe(indexes);
  });

  it("keeps what a change read before the window was idle for a later reload from a listing", async () => {
    // The window never goes idle here: the maps of the first load are made only when a
    // reload from a listing needs them.
    vi.stubGlobal("requestIdleCallback", () => 0);
    vi.stubGlobal("cancelIdleCallback", () => {});
    try {
      const vault = new FakeVault();
      vault.set("a.md", "one");
      vault.set("b.md", "two");
      vault.set("c.md", "three");
      const { loader } = loaderFor(vault);
      await loader.load();
      vault.set("a.md", "one again");
      vault.files.delete("b.md");
      vault.set("d.md", "four");
      await loader.reload();
      expect(vault.reads.sort()).toEqual(["/v/a.md", "/v/d.md"]);

      vault.reads = [];
      vault.logAnswers = false;
      vault.set("c.md", "three again");
      await loader.reload();
      expect(vault.reads).toEqual(["/v/c.md"]);
      expect(loader.notes.map((n) => [n.rel_path, n.content])).toEqual([
        ["a.md", "one again"],
        ["c.md", "three again"],
        ["d.md", "four"],
      ]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("keeps reloads behind the first load, at most one waiting", async () => {
    const vault = new FakeVault();
    vault.set("a.md", "one");
    const { loader, loads } = loaderFor(vault);
    const gate = deferred();
    vault.gate = gate.promise;
    const first = loader.load();
    vault.set("a.md", "two");
    const reloads = [loader.reload(), loader.reload(), loader.reload()];
    gate.resolve();
    await Promise.all([first, ...reloads]);
    expect(loads.map((l) => l.kind)).toEqual(["first", "changes"]);
    expect(loader.notes[0].content).toBe("two");
  });
});
