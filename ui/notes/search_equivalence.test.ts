// The ranked search against the plain algorithm it stands in for: every note scored in
// full, kept when it holds every word, sorted by score with ties in load order. Runs
// whole sessions on one list (typing on, deleting back, other queries in between,
// notes replaced, added and removed in place), since the search carries what it learnt
// from one query to the next.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { textForm } from "./frontmatter";
import { indexNotes } from "./note_index";
import { BODY_POINTS, MAX_HITS, narrows, queryWords, searchNotes, startSearch } from "./search";
import { lower } from "./text";
import type { SearchHit, VaultNote } from "./types";

function plainSearch(notes: readonly VaultNote[], query: string): SearchHit[] {
  const words = queryWords(query);
  if (words.length === 0) return [];
  const kept: SearchHit[] = [];
  for (const note of notes) {
    const name = lower(note.name);
    const tags = note.frontmatter.tags;
    const tagsText = lower(Array.isArray(tags) ? tags.map((t) => (t === null ? "" : textForm(t))).join(" ") : "");
    let score = 0;
    let all = true;
    for (const w of words) {
      let points = name === w ? 100 : name.includes(w) ? 40 : 0;
      if (tagsText.includes(w)) points += 15;
      if (note.plain.includes(w)) points += 5;
      if (points === 0) all = false;
      score += points;
    }
    if (all) kept.push({ note, score });
  }
  // Array.prototype.sort is stable: equal scores keep load order.
  return kept.sort((a, b) => b.score - a.score).slice(0, MAX_HITS);
}

// Few letters, so that words often hold one another and many notes tie. Bodies also get
// upper case, fences, markup, characters that pattern syntax reserves, and the letters
// whose lower case or case folding is out of the ordinary: the Kelvin sign and U+0130
// (lower-cased to ASCII), final sigma and the long s (folded like another letter).
const units = ["a", "b", "c", "é", " ", "Ä", "A", "B", "```", "`", "-", ".", "1", "K", "İ", "Σ", "ς", "ſ", "\n"];
const text = (max: number) => fc.string({ unit: fc.constantFrom(...units), maxLength: max });
const word = fc.string({ unit: fc.constantFrom(..."abcéäkiσs.-1".split("")), minLength: 1, maxLength: 4 });

const noteArb = fc.record({
  name: fc.string({ unit: fc.constantFrom(..."abcAB".split("")), minLength: 1, maxLength: 4 }),
  tags: fc.option(fc.array(fc.option(word, { nil: null }), { maxLength: 3 }), { nil: undefined }),
  body: text(40),
});

let serial = 0;
function makeNote(n: { name: string; tags: (string | null)[] | undefined; body: string }): VaultNote {
  const path = `${serial++}/${n.name}.md`;
  const head = n.tags === undefined ? "" : `---\ntags: ${JSON.stringify(n.tags)}\n---\n`;
  return indexNotes([{ rel_path: path, abs_path: `/v/${path}`, name: n.name, content: head + n.body }])[0];
}

// A step of a session: a query, or a change to the list in place.
const step = fc.oneof(
  { weight: 6, arbitrary: fc.array(word, { minLength: 1, maxLength: 3 }).map((ws) => ({ query: ws.join(" ") })) },
  { weight: 4, arbitrary: fc.constantFrom({ typeOn: "a" }, { typeOn: "b" }, { typeOn: " c" }, { backspace: true }) },
  { weight: 1, arbitrary: fc.tuple(fc.nat(), noteArb).map(([at, note]) => ({ replace: at, note })) },
  { weight: 1, arbitrary: noteArb.map((note) => ({ add: note })) },
  { weight: 1, arbitrary: fc.nat().map((at) => ({ remove: at })) },
);

describe("searchNotes against scoring every note", () => {
  it("gives the same hits over whole sessions of queries and list changes", () => {
    fc.assert(
      fc.property(fc.array(noteArb, { maxLength: 70 }), fc.array(step, { minLength: 1, maxLength: 25 }), (raw, steps) => {
        const notes = raw.map(makeNote);
        let query = "";
        for (const s of steps) {
          if ("query" in s) query = s.query;
          else if ("typeOn" in s) query += s.typeOn;
          else if ("backspace" in s) query = query.slice(0, -1);
          else if ("replace" in s) {
            if (notes.length > 0) notes[s.replace % notes.length] = makeNote(s.note);
            continue;
          } else if ("add" in s) {
            notes.push(makeNote(s.add));
            continue;
          } else {
            notes.splice(s.remove % Math.max(1, notes.length), 1);
            continue;
          }
          expect(searchNotes(notes, query)).toEqual(plainSearch(notes, query));
        }
      }),
      { numRuns: 400 },
    );
  });

  it("ranks past the cap: many equal body hits, better name hits late in the list", () => {
    const notes = [
      ...Array.from({ length: 120 }, (_, i) => makeNote({ name: `n${i}`, tags: undefined, body: i % 7 === 0 ? "x" : "plan" })),
      makeNote({ name: "x plan", tags: ["plan"], body: "plan" }),
      makeNote({ name: "plan", tags: undefined, body: "nothing" }),
    ];
    for (const q of ["p", "pl", "plan", "plan x", "pla", "plan n1", "zz", "plan"]) {
      expect(searchNotes(notes, q)).toEqual(plainSearch(notes, q));
    }
    const hits = searchNotes(notes, "plan");
    expect(hits.slice(0, 2).map((h) => [h.note.name, h.score])).toEqual([
      ["plan", 100],
      ["x plan", 60],
    ]);
    expect(hits.slice(2).every((h) => h.score === BODY_POINTS)).toBe(true);
  });

  it("reads in steps to the same hits, and starts again when the list changes between steps", () => {
    // Every 64th note holds "zz": the notes a step reads before it looks at the time.
    const body = (i: number) => (i % 64 === 63 ? "zz top" : i % 3 ? "plan ahead" : "plain");
    const notes = Array.from({ length: 400 }, (_, i) => makeNote({ name: `n${i}`, tags: undefined, body: body(i) }));
    const stepped = (q: string) => {
      const run = startSearch(notes, q);
      let steps = 1;
      let hits: SearchHit[] | null;
      while ((hits = run.step(() => true)) === null) steps++;
      expect(run.step()).toBe(hits);
      return { hits, steps };
    };
    for (const q of ["zz", "plan", "pla zz", "n1 plan", "ahead n"]) expect(stepped(q).hits).toEqual(plainSearch(notes, q));
    // A query that no note holds reads every body, a few notes a step.
    expect(stepped("qq").steps).toBeGreaterThan(4);
    // A query typed on while the one before it waits between steps narrows from what
    // that one has read so far, and both come to their own hits.
    const waiting = startSearch(notes, "to");
    expect(waiting.step(() => true)).toBeNull();
    expect(stepped("top").hits).toEqual(plainSearch(notes, "top"));
    while (waiting.step(() => true) === null);
    expect(waiting.step()).toEqual(plainSearch(notes, "to"));
    // A note replaced while a search waits between steps is found all the same.
    const run = startSearch(notes, "zzz");
    expect(run.step(() => true)).toBeNull();
    notes[350] = makeNote({ name: "late", tags: undefined, body: "zzz here" });
    let hits: SearchHit[] | null;
    while ((hits = run.step(() => true)) === null);
    expect(hits.map((h) => h.note.name)).toEqual(["late"]);
    expect(searchNotes(notes, "zzz")).toEqual(hits);
  });

  it("sees a new list after a reload between keystrokes", () => {
    const first = [makeNote({ name: "alpha", tags: undefined, body: "" }), makeNote({ name: "beta", tags: undefined, body: "" })];
    expect(searchNotes(first, "alph").map((h) => h.note.name)).toEqual(["alpha"]);
    // The same names in a fresh list: beta's body now holds the word the first list ruled it out for.
    const second = [first[0], makeNote({ name: "beta", tags: undefined, body: "alphabet" })];
    expect(searchNotes(second, "alpha").map((h) => h.note.name)).toEqual(["alpha", "beta"]);
    // And a list changed in place forgets what it ruled out.
    first[1] = second[1];
    expect(searchNotes(first, "alpha").map((h) => h.note.name)).toEqual(["alpha", "beta"]);
  });
});

describe("narrows", () => {
  it.each<[string[], string[], boolean]>([
    [["re"], ["rev"], true],
    [["re"], ["re", "x"], true],
    [["plan", "q"], ["q3", "planning"], true],
    [["rev"], ["re"], false],
    [["re", "x"], ["re"], false],
    [["ab"], ["ba"], false],
  ])("%j then %j: %s", (earlier, words, expected) => {
    expect(narrows(earlier, words)).toBe(expected);
  });
});
