import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { backlinksFromTargets, inNameOrder, nameOrder, packNames, partTargets, unpackNames, type LinkingNote } from "./link_targets";
import { buildBacklinks, buildLinkIndex, indexNotes, linksOf } from "./note_index";
import type { VaultNote } from "./types";

// Names that collide in every way resolution cares about: case, a folder path, ".md",
// the same name in two folders, names equal under the locale but not as text.
const names = ["Plan", "plan", "Ops", "Ärger", "arger", "x", "x.md", "Home"];
const folders = ["", "a/", "b/", "A/"];
const linkText = fc.oneof(
  fc.constantFrom(...names),
  fc.tuple(fc.constantFrom(...folders), fc.constantFrom(...names)).map(([f, n]) => f + n),
  fc.constantFrom("Plan#Goals", "plan|the plan", "a/plan.md", "X.MD", " Ops ", "missing", "Home#"),
);

const vault = fc
  .array(
    fc.record({
      folder: fc.constantFrom(...folders),
      name: fc.constantFrom(...names),
      links: fc.array(linkText, { maxLength: 6 }),
    }),
    { maxLength: 30 },
  )
  .map((raw) => {
    const seen = new Set<string>();
    const notes = [];
    for (const r of raw) {
      const rel = `${r.folder}${r.name}.md`;
      if (seen.has(rel)) continue;
      seen.add(rel);
      notes.push({ rel_path: rel, abs_path: `/v/${rel}`, name: r.name, content: r.links.map((l) => `see [[${l}]]`).join("\n") });
    }
    // Load order: lower-cased paths.
    notes.sort((a, b) => (a.rel_path.toLowerCase() < b.rel_path.toLowerCase() ? -1 : a.rel_path.toLowerCase() > b.rel_path.toLowerCase() ? 1 : 0));
    return indexNotes(notes);
  });

const linking = (notes: readonly VaultNote[]): LinkingNote[] => notes.map((n) => ({ rel_path: n.rel_path, name: n.name, links: linksOf(n) }));
const shape = (m: ReadonlyMap<string, VaultNote[]>) => [...m].map(([k, list]) => [k, list.map((n) => n.abs_path)]);

/** The list cut at `cuts` (places), each part resolved on its own as a worker does. */
function fromParts(notes: VaultNote[], cuts: number[]) {
  const edges = [0, ...[...new Set(cuts.map((c) => c % (notes.length + 1)))].sort((a, b) => a - b), notes.length];
  const parts = [];
  for (let i = 0; i + 1 < edges.length; i++) {
    const part = notes.slice(edges[i], edges[i + 1]);
    parts.push({ count: part.length, targets: partTargets(notes, linking(part)) });
  }
  return parts;
}

describe("backlinks from link targets", () => {
  it("equal buildBacklinks for any cut of the list into parts", () => {
    fc.assert(
      fc.property(vault, fc.array(fc.nat(), { maxLength: 3 }), (notes, cuts) => {
        const parts = fromParts(notes, cuts);
        const byName = nameOrder(notes.map((n) => n.name));
        expect(inNameOrder(notes, byName)).toBe(true);
        const from = new Int32Array(notes.length + 1);
        const to: number[] = [];
        let i = 0;
        for (const p of parts) {
          expect(p.targets).not.toBeNull();
          expect(p.targets!.first).toBe(p.count > 0 ? i : -1);
          for (let k = 0; k < p.count; k++) {
            from[i++] = to.length;
            to.push(...p.targets!.to.subarray(p.targets!.from[k], p.targets!.from[k + 1]));
          }
        }
        from[notes.length] = to.length;
        const expected = buildBacklinks(notes, buildLinkIndex(notes));
        const got = backlinksFromTargets(notes, byName, from, Int32Array.from(to));
        expect(shape(got)).toEqual(shape(expected));
        expect(got.size).toBe(expected.size);
        // Looked up by path, each list the same, and the same list each time (past the
        // first lookups, which scan, too).
        for (const round of [0, 1])
          for (const path of [...notes.map((n) => n.abs_path), "/v/missing.md"]) {
            expect(got.has(path), `${path} ${round}`).toBe(expected.has(path));
            expect(got.get(path)?.map((n) => n.abs_path)).toEqual(expected.get(path)?.map((n) => n.abs_path));
            expect(got.get(path)).toBe(got.get(path));
          }
        // The name order alone serves buildBacklinks too.
        expect(shape(buildBacklinks(notes, buildLinkIndex(notes), byName))).toEqual(shape(expected));
      }),
      { numRuns: 300 },
    );
  });

  it("are not made for a part that is not a stretch of the listing", () => {
    const notes = indexNotes(
      ["a.md", "b.md", "c.md"].map((rel) => ({ rel_path: rel, abs_path: `/v/${rel}`, name: rel.slice(0, -3), content: "[[a]]" })),
    );
    const listing = notes.map((n) => ({ rel_path: n.rel_path, name: n.name }));
    expect(partTargets(listing, linking(notes.slice(1)))?.first).toBe(1);
    // A note the listing lacks, one it has elsewhere, a part running past its end.
    expect(partTargets(listing.slice(0, 2), linking(notes))).toBeNull();
    expect(partTargets([listing[0], listing[2], listing[1]], linking(notes.slice(1)))).toBeNull();
    expect(partTargets(listing, linking([notes[0], notes[2]]))).toBeNull();
    expect(partTargets([], linking(notes))).toBeNull();
  });

  it("tell a name order made under another collation from the window's", () => {
    const notes = indexNotes(["b.md", "a.md"].map((rel) => ({ rel_path: rel, abs_path: `/v/${rel}`, name: rel.slice(0, -3), content: "" })));
    expect(inNameOrder(notes, Int32Array.from([1, 0]))).toBe(true);
    expect(inNameOrder(notes, Int32Array.from([0, 1]))).toBe(false);
    expect(inNameOrder(notes, Int32Array.from([1]))).toBe(false);
  });
});

describe("a listing packed for a worker", () => {
  it("unpacks to the same names and paths, or to null when a name holds the separator", () => {
    const cases: [string, { rel_path: string; name: string }[], boolean][] = [
      ["none", [], true],
      ["one, blank name", [{ rel_path: ".md", name: "" }], true],
      ["several", [{ rel_path: "a/Plan.md", name: "Plan" }, { rel_path: "b/Ärger ok.md", name: "Ärger ok" }, { rel_path: "x.md", name: "x" }], true],
      ["a NUL in a name", [{ rel_path: "a.md", name: "a\0b" }, { rel_path: "c.md", name: "c" }], false],
    ];
    for (const [label, listing, whole] of cases)
      expect(unpackNames(structuredClone(packNames(listing))), label).toEqual(whole ? listing : null);
  });
});
