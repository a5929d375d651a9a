import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Note, NoteEntry } from "../bridge/types";
import { buildBacklinks, buildLinkIndex, buildNoteTree, indexNotes } from "./note_index";
import { lower } from "./text";
import type { TreeNode, VaultNote } from "./types";
import { indexesOf, type NoteIndexes } from "./incremental_index";
import { applyChangeSet, applyReload, byAbsPath, FULL_RELOAD_ABOVE, indexFresh, planReload, stampsOf } from "./vault_index";

// A vault on "disk": relative path → text and a stamp that changes on every write.
type Disk = Map<string, { content: string; stamp: number }>;

function note(rel: string, content: string): Note {
  const file = rel.slice(rel.lastIndexOf("/") + 1);
  return { rel_path: rel, abs_path: "/v/" + rel, name: file.replace(/\.md$/, ""), content };
}

function listing(disk: Disk): NoteEntry[] {
  return [...disk]
    .map(([rel, f]) => ({ ...note(rel, ""), size: f.content.length, stamp: String(f.stamp) }))
    .sort((a, b) => (lower(a.rel_path) < lower(b.rel_path) ? -1 : lower(a.rel_path) > lower(b.rel_path) ? 1 : 0));
}

function fullLoad(disk: Disk): VaultNote[] {
  return indexNotes(listing(disk).map((e) => note(e.rel_path, disk.get(e.rel_path)!.content)));
}

/**
 * What the interface shows, in plain data: notes, link keys, backlinks and the tree; from
 * the indexes given (those a reload kept up to date) or built afresh.
 */
function derived(notes: VaultNote[], kept?: NoteIndexes) {
  const index = kept?.linkIndex ?? buildLinkIndex(notes);
  const tree = (nodes: TreeNode[]): unknown[] =>
    nodes.map((n) => (n.kind === "folder" ? [n.path, tree(n.children)] : [n.path, n.note.content]));
  // Every record the indexes hand out must be the list's own, not a stale one.
  const own = new Set(notes);
  const mine = (n: VaultNote) => (own.has(n) ? n.rel_path : `stale ${n.rel_path}`);
  return {
    notes: notes.map(({ rel_path, content, frontmatter, body, plain }) => ({ rel_path, content, frontmatter, body, plain })),
    links: [...index].map(([k, n]) => [k, mine(n)]).sort(),
    backlinks: [...(kept?.backlinks ?? buildBacklinks(notes, index))].map(([to, from]) => [to, from.map(mine)]).sort(),
    tree: tree(kept?.tree ?? buildNoteTree(notes)),
  };
}

/**
 * One reload from the watch's log: the paths the round touched, read again where a note
 * is there now, gone otherwise (a folder dropped is gone as a whole).
 */
function fromLog(disk: Disk, loaded: VaultNote[], touched: Set<string>) {
  const fresh = indexNotes([...touched].filter((p) => disk.has(p)).map((p) => note(p, disk.get(p)!.content)));
  const gone = [...touched].filter((p) => !disk.has(p)).map((p) => "/v/" + p);
  return applyChangeSet(loaded, byAbsPath(loaded), fresh, gone);
}

/** One reload as the shell does it: a listing, the plan, the changed notes read. */
function incremental(disk: Disk, loaded: VaultNote[], stamps: Map<string, string>) {
  const list = listing(disk);
  const byPath = byAbsPath(loaded);
  const plan = planReload(list, stamps, byPath);
  const fresh = indexFresh(plan.read.map((e) => note(e.rel_path, disk.get(e.rel_path)!.content)));
  return { plan, notes: applyReload(list, byPath, fresh), stamps: stampsOf(list) };
}

const PATHS = ["Plan.md", "a/Plan.md", "a/plan.md", "B/Home.md", "x.md", "B/x.md", "Orvo Business Map.md", "10 Ops/Goals.md"];
const text = fc
  .array(
    fc.constantFrom("[[Plan]]", "[[a/plan]]", "[[x.md]]", "[[Home|home]]", "[[Goals#top]]", "`[[Plan]]`", "words ", "\n"),
    { maxLength: 6 },
  )
  .chain((parts) => fc.constantFrom(parts.join(""), "---\ntitle: T\ntags: [a]\n---\n" + parts.join("")));
const op = fc.oneof(
  fc.record({ kind: fc.constant("write" as const), path: fc.constantFrom(...PATHS), text }),
  fc.record({ kind: fc.constant("delete" as const), path: fc.constantFrom(...PATHS) }),
  fc.record({ kind: fc.constant("rename" as const), path: fc.constantFrom(...PATHS), to: fc.constantFrom(...PATHS) }),
  fc.record({ kind: fc.constant("drop-folder" as const), path: fc.constantFrom("a", "B", "10 Ops") }),
);

let version = 0;
/** Applies one change to the disk; the paths it touched go into `touched` (as the watch reports them). */
function apply(disk: Disk, o: { kind: string; path: string; text?: string; to?: string }, touched = new Set<string>()) {
  const f = disk.get(o.path);
  touched.add(o.path);
  if (o.to !== undefined) touched.add(o.to);
  if (o.kind === "write") disk.set(o.path, { content: o.text!, stamp: ++version });
  else if (o.kind === "delete") disk.delete(o.path);
  else if (o.kind === "drop-folder") {
    for (const p of [...disk.keys()]) if (p.startsWith(o.path + "/")) disk.delete(p);
  }
  else if (f && o.to !== o.path) {
    disk.delete(o.path);
    disk.set(o.to!, { content: f.content, stamp: ++version });
  }
}

describe("incremental reload", () => {
  it("gives the same notes, links, backlinks and tree as a full load, and reuses unchanged notes", () => {
    fc.assert(
      fc.property(
        fc.array(fc.record({ path: fc.constantFrom(...PATHS), text }), { maxLength: 8 }),
        fc.array(fc.array(op, { maxLength: 5 }), { minLength: 1, maxLength: 4 }),
        (initial, rounds) => {
          const disk: Disk = new Map();
          for (const f of initial) disk.set(f.path, { content: f.text, stamp: ++version });
          let loaded = fullLoad(disk);
          let stamps = stampsOf(listing(disk));
          let logged = loaded;
          for (const round of rounds) {
            const touched = new Set<string>();
            for (const o of round) apply(disk, o, touched);
            const before = byAbsPath(loaded);
            const next = incremental(disk, loaded, stamps);
            const want = derived(fullLoad(disk));
            expect(derived(next.notes)).toEqual(want);
            const read = new Set(next.plan.read.map((e) => e.abs_path));
            for (const n of next.notes) if (!read.has(n.abs_path)) expect(n).toBe(before.get(n.abs_path));
            loaded = next.notes;
            stamps = next.stamps;
            // The same round from the watch's log, with the indexes updated in place of a rebuild.
            const keptBefore = byAbsPath(logged);
            indexesOf(logged);
            const viaLog = fromLog(disk, logged, touched);
            if (viaLog === null) {
              // A changed note's path differs from another's only in case: their order is the
              // folder's, so the shell lists the vault instead.
              const all = new Set([...disk.keys(), ...logged.map((n) => n.rel_path)]);
              const twin = (p: string) => [...all].some((q) => q !== p && q.toLowerCase() === p.toLowerCase());
              expect([...touched].some(twin)).toBe(true);
              logged = next.notes;
              continue;
            }
            expect(derived(viaLog.notes, indexesOf(viaLog.notes))).toEqual(want);
            for (const n of viaLog.notes)
              if (!touched.has(n.rel_path)) expect(n).toBe(keptBefore.get(n.abs_path));
            logged = viaLog.notes;
          }
        },
      ),
      { numRuns: 300 },
    );
  });

  it("reads only what changed: a rename, a deletion, a new note, a changed link", () => {
    const disk: Disk = new Map([
      ["Plan.md", { content: "plan", stamp: 1 }],
      ["Home.md", { content: "see [[Plan]]", stamp: 1 }],
      ["Old.md", { content: "[[Home]]", stamp: 1 }],
      ["Gone.md", { content: "[[Plan]]", stamp: 1 }],
    ]);
    const loaded = fullLoad(disk);
    const stamps = stampsOf(listing(disk));
    disk.set("New.md", disk.get("Old.md")!);
    disk.delete("Old.md");
    disk.delete("Gone.md");
    disk.set("Fresh.md", { content: "[[Home]]", stamp: 1 });
    disk.set("Home.md", { content: "see [[Fresh]]", stamp: 2 });
    const { plan, notes } = incremental(disk, loaded, stamps);
    expect(plan.read.map((e) => e.rel_path).sort()).toEqual(["Fresh.md", "Home.md", "New.md"]);
    expect(plan.removed).toBe(2);
    expect(plan.full).toBe(false);
    const backlinks = buildBacklinks(notes, buildLinkIndex(notes));
    expect(backlinks.get("/v/Plan.md")).toBeUndefined();
    expect(backlinks.get("/v/Fresh.md")?.map((n) => n.name)).toEqual(["Home"]);
    expect(backlinks.get("/v/Home.md")?.map((n) => n.name)).toEqual(["Fresh", "New"]);
  });

  it("finds the links that a new note's keys now reach, in any case, spelling and script", () => {
    // Links made before their notes existed: by a name holding pattern syntax, through
    // the Kelvin sign (whose lower case is "k"), with ".md", by a name outside ASCII.
    const disk: Disk = new Map([
      ["Links.md", { content: "[[c++ (DRAFT)|d]] [[\u212Aey#top]] [[Plan.md]] [[ÜBER uns]]", stamp: 1 }],
      ["Other.md", { content: "[[c+ (draft)]] [[keys]]", stamp: 1 }],
    ]);
    let loaded = fullLoad(disk);
    for (const rel of ["C++ (draft).md", "a/Key.md", "Plan.md", "Über uns.md"]) {
      disk.set(rel, { content: "", stamp: 1 });
      indexesOf(loaded);
      const applied = fromLog(disk, loaded, new Set([rel]))!;
      expect(derived(applied.notes, indexesOf(applied.notes))).toEqual(derived(fullLoad(disk)));
      loaded = applied.notes;
    }
    expect(indexesOf(loaded).backlinks.get("/v/a/Key.md")?.map((n) => n.name)).toEqual(["Links"]);
  });

  it("asks for a full load when a burst changes more notes than it would read one by one", () => {
    const disk: Disk = new Map();
    for (let i = 0; i < FULL_RELOAD_ABOVE + 10; i++) disk.set(`n${i}.md`, { content: "", stamp: 1 });
    const loaded = fullLoad(disk);
    const stamps = stampsOf(listing(disk));
    for (let i = 0; i < FULL_RELOAD_ABOVE; i++) disk.get(`n${i}.md`)!.stamp = 2;
    expect(planReload(listing(disk), stamps, byAbsPath(loaded)).full).toBe(false);
    disk.get(`n${FULL_RELOAD_ABOVE}.md`)!.stamp = 2;
    expect(planReload(listing(disk), stamps, byAbsPath(loaded)).full).toBe(true);
  });
});

describe("indexesOf", () => {
  it("looks through the listing's link index, but holds no earlier list of texts for it", () => {
    const disk: Disk = new Map([["a/Plan.md", { content: "[[x]]", stamp: 1 }], ["x.md", { content: "", stamp: 1 }]]);
    indexesOf(indexNotes(listing(disk).map((e) => note(e.rel_path, ""))));
    expect(indexesOf(fullLoad(disk)).linkIndex).not.toBeInstanceOf(Map);
    // A full reload of the same paths after a full load builds its own.
    const before = fullLoad(disk);
    expect(indexesOf(before).linkIndex).toBeInstanceOf(Map);
    expect(indexesOf(fullLoad(disk)).linkIndex).toBeInstanceOf(Map);
  });


  it("gives a load the tree and link index of its listing with the loaded notes in them, and builds afresh where the paths differ", () => {
    const onDisk = (entries: [string, string][]): Disk => new Map(entries.map(([p, t], i) => [p, { content: t, stamp: i }]));
    const files = fc.array(fc.tuple(fc.constantFrom(...PATHS), text), { maxLength: 8 });
    fc.assert(
      fc.property(files, files, (a, b) => {
        const first = onDisk(a);
        // The listing's stubs (no texts) come first, as while a vault opens.
        indexesOf(indexNotes(listing(first).map((e) => note(e.rel_path, ""))));
        for (const disk of [first, onDisk(b)]) {
          const loaded = fullLoad(disk);
          const kept = indexesOf(loaded);
          // Looked up key by key (through the listing's index, where it has the same paths)
          // and then whole.
          const whole = buildLinkIndex(loaded);
          for (const [key, n] of whole) expect(kept.linkIndex.get(key)).toBe(n);
          expect([kept.linkIndex.size, kept.linkIndex.has("no such note"), kept.linkIndex.get("no such note")]).toEqual([whole.size, false, undefined]);
          expect(derived(loaded, kept)).toEqual(derived(loaded));
        }
      }),
    );
  });
});
