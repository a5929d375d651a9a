// Properties that must hold for any note text, link and query, checked over generated
// inputs: front-matter splitting, link resolution and search ranking.
import fc from "fast-check";
import { stringify } from "yaml";
import { describe, expect, it } from "vitest";
import type { Note } from "../bridge/types";
import { splitFrontMatter } from "./frontmatter";
import { noteLookup } from "./incremental_index";
import { buildLinkIndex, indexNotes, resolveLink } from "./note_index";
import { MAX_HITS, queryWords, searchNotes } from "./search";
import { lower } from "./text";
import type { VaultNote } from "./types";

const RUNS = { numRuns: 300 };

// Texts that look like note prose: letters, digits, blanks, line breaks and some marks.
const prose = fc.string({ unit: fc.constantFrom(..."abcXYZ019 \n-:#*_[]|`éß".split("")), maxLength: 80 });
const word = fc.string({ unit: fc.constantFrom(..."abcdefgxyzÄé0123".split("")), minLength: 1, maxLength: 8 });
const key = fc.string({ unit: fc.constantFrom(..."abcdefgh_".split("")), minLength: 1, maxLength: 6 });

describe("splitFrontMatter", () => {
  it("keeps any text that does not open with a front-matter line as the whole body", () => {
    fc.assert(
      fc.property(prose, (text) => {
        fc.pre(!text.startsWith("---"));
        expect(splitFrontMatter(text)).toEqual({ frontmatter: {}, body: text });
      }),
      RUNS,
    );
  });

  it("gives back the mapping that was written and the body after the block, for LF and CR LF", () => {
    fc.assert(
      fc.property(fc.dictionary(key, word, { maxKeys: 6 }), prose, fc.boolean(), (fields, body, crlf) => {
        const yaml = Object.keys(fields).length === 0 ? "" : stringify(fields).trimEnd();
        let text = `---\n${yaml}\n---\n${body}`;
        if (crlf) text = text.replace(/\n/g, "\r\n");
        const split = splitFrontMatter(text);
        expect(split.frontmatter).toEqual(fields);
        expect(split.body).toBe(crlf ? body.replace(/\n/g, "\r\n") : body);
      }),
      RUNS,
    );
  });

  it("never throws and always yields a mapping and a suffix of the text", () => {
    fc.assert(
      fc.property(prose, prose, (block, rest) => {
        const text = `---\n${block}\n---${rest}`;
        const split = splitFrontMatter(text);
        expect(typeof split.frontmatter).toBe("object");
        expect(Array.isArray(split.frontmatter)).toBe(false);
        expect(text.endsWith(split.body)).toBe(true);
      }),
      RUNS,
    );
  });
});

// A small vault of generated names in generated folders, in load order.
const vault = fc
  .uniqueArray(fc.tuple(fc.constantFrom("", "a/", "B/", "a/c/"), word), {
    minLength: 1,
    maxLength: 12,
    selector: ([folder, name]) => lower(folder + name),
  })
  .chain((entries) =>
    fc.tuple(
      fc.constant(entries),
      fc.array(prose, { minLength: entries.length, maxLength: entries.length }),
      fc.array(fc.array(word, { maxLength: 3 }), { minLength: entries.length, maxLength: entries.length }),
    ),
  )
  .map(([entries, bodies, tags]) => {
    const notes: Note[] = entries.map(([folder, name], i) => ({
      rel_path: `${folder}${name}.md`,
      abs_path: `/v/${folder}${name}.md`,
      name,
      content: (tags[i].length ? `---\ntags: [${tags[i].map((t) => JSON.stringify(t)).join(", ")}]\n---\n` : "") + bodies[i],
    }));
    notes.sort((x, y) => (lower(x.rel_path) < lower(y.rel_path) ? -1 : 1));
    return indexNotes(notes);
  });

describe("resolveLink", () => {
  it("finds a note by its path, ignoring case, a heading, an alias, blanks and a trailing .md", () => {
    fc.assert(
      fc.property(vault, fc.nat(), (notes, pick) => {
        const index = buildLinkIndex(notes);
        const note = notes[pick % notes.length];
        const path = note.rel_path.slice(0, -3);
        // A path is unique, but a later note whose bare name equals this path takes the key.
        const expected = index.get(lower(path));
        expect(expected).toBeDefined();
        for (const link of [path, path.toUpperCase(), ` ${path}#Goals|the plan `, `${path}.md`, `${path}|x`]) {
          expect(resolveLink(index, link), link).toBe(expected);
        }
      }),
      RUNS,
    );
  });

  it("resolves a bare name to the last note in load order with that name or path", () => {
    fc.assert(
      fc.property(vault, fc.nat(), (notes, pick) => {
        const name = notes[pick % notes.length].name;
        const owners = notes.filter((n) => n.key === lower(name) || lower(n.rel_path.slice(0, -3)) === lower(name));
        expect(resolveLink(buildLinkIndex(notes), name)).toBe(owners[owners.length - 1]);
      }),
      RUNS,
    );
  });
});

describe("noteLookup", () => {
  it("finds every note by its paths, case twins and names that shadow a path included, and nothing else", () => {
    fc.assert(
      fc.property(vault, fc.nat(), fc.constantFrom("/v", "/v/", "/v//"), (generated, pick, vaultPath) => {
        // A case twin of one note, listed right after it as the load order keeps it.
        const i = pick % generated.length;
        const twinPath = generated[i].rel_path.toUpperCase();
        const notes = [...generated];
        if (!notes.some((n) => n.rel_path === twinPath))
          notes.splice(i + 1, 0, ...indexNotes([{ ...generated[i], rel_path: twinPath, abs_path: "/v/" + twinPath }]));
        const find = noteLookup(notes, buildLinkIndex(notes), vaultPath);
        for (const n of notes) {
          expect(find.byRel(n.rel_path)).toBe(n);
          expect(find.byAbs(n.abs_path)).toBe(n);
        }
        expect(find.byRel("gone/none.md")).toBeUndefined();
        expect(find.byAbs("/v/gone/none.md")).toBeUndefined();
      }),
      RUNS,
    );
  });
});

describe("searchNotes", () => {
  const query = fc.array(word, { minLength: 1, maxLength: 3 }).map((ws) => ws.join(" "));
  const tagsOf = (n: VaultNote) => (Array.isArray(n.frontmatter.tags) ? n.frontmatter.tags.map((t) => lower(String(t))) : []);
  const holds = (n: VaultNote, w: string) => lower(n.name).includes(w) || n.plain.includes(w) || tagsOf(n).some((t) => t.includes(w));

  it("returns exactly the notes holding every word, best first, ties in load order, at most the cap", () => {
    fc.assert(
      fc.property(vault, query, (notes, q) => {
        const words = queryWords(q);
        const hits = searchNotes(notes, q);
        const matching = notes.filter((n) => words.every((w) => holds(n, w)));
        expect(hits.length).toBe(Math.min(matching.length, MAX_HITS));
        for (const h of hits) expect(matching).toContain(h.note);
        for (let i = 1; i < hits.length; i++) {
          expect(hits[i - 1].score).toBeGreaterThanOrEqual(hits[i].score);
          if (hits[i - 1].score === hits[i].score) {
            expect(notes.indexOf(hits[i - 1].note)).toBeLessThan(notes.indexOf(hits[i].note));
          }
        }
      }),
      RUNS,
    );
  });

  it("does not depend on the order of the query's words or on repeated searches", () => {
    fc.assert(
      fc.property(vault, fc.array(word, { minLength: 1, maxLength: 3 }), (notes, ws) => {
        const first = searchNotes(notes, ws.join(" "));
        const reversed = searchNotes(notes, [...ws].reverse().join("  "));
        const again = searchNotes(notes, ws.join(" "));
        expect(reversed).toEqual(first);
        expect(again).toEqual(first);
      }),
      RUNS,
    );
  });
});
