// Interface benchmark of the note index and search over a 10,000-note vault.
// Reads the load_vault reply named by ORVO_BENCH_VAULT_JSON (bench/ui_notes.sh makes
// one); without it, builds an equivalent reply in memory. Prints each figure with its
// ratio to a baseline measured in the same run: JSON.parse of the same reply for
// indexing, one String.prototype.includes pass over every note's search text for search.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import type { Note } from "../ui/bridge/types";
import { buildBacklinks, buildLinkIndex, buildNoteTree, indexNotes } from "../ui/notes/note_index";
import { searchNotes } from "../ui/notes/search";
import type { VaultNote } from "../ui/notes/types";

const NOTE_COUNT = 10_000;

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// Times a subject against its baseline, alternating the two so that both see the same
// load on a shared machine. Returns each one's run times and the subject's last result.
function interleaved<T>(runs: number, baseline: () => unknown, subject: () => T) {
  const base: number[] = [];
  const times: number[] = [];
  let result!: T;
  for (let i = 0; i < runs; i++) {
    let t0 = performance.now();
    baseline();
    base.push(performance.now() - t0);
    t0 = performance.now();
    result = subject();
    times.push(performance.now() - t0);
  }
  return { base, times, result };
}

const ms = (x: number) => `${x.toFixed(2)} ms`;
const ratio = (a: number, b: number) => `${(a / b).toFixed(2)}×`;
// "median 1.00 ms (best 0.90 ms)"
const figure = (xs: number[]) => `median ${ms(median(xs))} (best ${ms(Math.min(...xs))})`;
const ratios = (xs: number[], base: number[]) =>
  `ratio ${ratio(median(xs), median(base))} (best to best ${ratio(Math.min(...xs), Math.min(...base))})`;

// ---- fallback vault: deterministic, with the shapes real vaults have ----

function rng(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = (
  "revenue pipeline customer onboarding quarterly review hiring roadmap budget forecast churn retention " +
  "pricing partner launch release migration incident postmortem strategy vision mission culture team " +
  "meeting agenda decision owner deadline milestone objective result metric scorecard rock priority " +
  "process handbook policy contract invoice supplier warehouse shipment support ticket escalation feedback " +
  "design prototype research interview survey analysis report dashboard workflow automation integration"
).split(" ");
const FOLDERS = ["00 Home", "10 Strategy", "20 People", "30 Sales", "31 Sales & Marketing", "40 Delivery", "50 Product"];
const TYPES = ["client", "product", "process", "moc", "person"];
const STATUSES = ["active", "draft", "done", "on hold"];

function generateReply(count: number): string {
  const rand = rng(42);
  const pick = <T,>(xs: T[]) => xs[Math.floor(rand() * xs.length)];
  const names: string[] = [];
  const paths: string[] = [];
  for (let i = 0; i < count; i++) {
    const name = `${pick(WORDS)} ${pick(WORDS)} ${i}`.replace(/^./, (c) => c.toUpperCase());
    const depth = Math.floor(rand() * 3);
    const dirs = [pick(FOLDERS)];
    for (let d = 0; d < depth; d++) dirs.push(`${pick(WORDS)} ${Math.floor(rand() * 5)}`);
    names.push(name);
    paths.push(`${dirs.join("/")}/${name}.md`);
  }
  const notes: Note[] = paths.map((rel_path, i) => {
    const parts: string[] = [];
    if (rand() < 0.9) {
      const tags = Array.from({ length: 1 + Math.floor(rand() * 4) }, () => pick(WORDS));
      parts.push(
        "---",
        `title: ${names[i]}`,
        `type: ${pick(TYPES)}`,
        `status: ${pick(STATUSES)}`,
        `tags: [${tags.join(", ")}]`,
        `owner: "[[${pick(names)}]]"`,
        `review_date: 2026-0${1 + Math.floor(rand() * 9)}-1${Math.floor(rand() * 9)}`,
        "---",
      );
    }
    parts.push(`# ${names[i]}`, "");
    let size = 0;
    const target = 2000 + Math.floor(rand() * 6000);
    while (size < target) {
      const sentence: string[] = [];
      for (let w = 0; w < 12; w++) sentence.push(pick(WORDS));
      if (rand() < 0.3) sentence.push(`[[${pick(names)}]]`);
      if (rand() < 0.05) sentence.push(`[[${pick(names)}#Notes|see here]]`);
      const line = rand() < 0.1 ? `## ${pick(WORDS)}` : rand() < 0.03 ? "```ts\nconst x = [[1]];\n```" : `${sentence.join(" ")}.`;
      parts.push(line);
      size += line.length + 1;
    }
    return { rel_path, abs_path: `/bench/vault/${rel_path}`, name: names[i], content: parts.join("\n") + "\n" };
  });
  notes.sort((a, b) => (a.rel_path.toLowerCase() < b.rel_path.toLowerCase() ? -1 : a.rel_path.toLowerCase() > b.rel_path.toLowerCase() ? 1 : 0));
  return JSON.stringify(notes);
}

// ---- the benchmark ----

function loadReply(): { text: string; source: string } {
  const file = process.env.ORVO_BENCH_VAULT_JSON;
  if (file) return { text: readFileSync(file, "utf8"), source: file };
  return { text: generateReply(NOTE_COUNT), source: `generated in memory (${NOTE_COUNT} notes)` };
}

describe("note index and search", () => {
  const { text, source } = loadReply();
  const raw = JSON.parse(text) as Note[];
  let notes: VaultNote[] = [];

  it("indexes the vault", () => {
    const withFrontMatter = raw.filter((n) => n.content.startsWith("---")).length;
    console.log(
      `vault: ${source}: ${raw.length} notes, ${(text.length / 1e6).toFixed(1)} MB reply, ${withFrontMatter} with front matter`,
    );
    const runs = 9;
    const run = interleaved(
      runs,
      () => JSON.parse(text) as Note[],
      () => {
        const vault = indexNotes(raw);
        const linkIndex = buildLinkIndex(vault);
        const backlinks = buildBacklinks(vault, linkIndex);
        const tree = buildNoteTree(vault);
        return { vault, backlinks, tree };
      },
    );
    notes = run.result.vault;
    console.log(`JSON.parse baseline: ${figure(run.base)} over ${runs} runs`);
    console.log(
      `indexing (indexNotes + buildLinkIndex + buildBacklinks + buildNoteTree): ${figure(run.times)}, ` +
        `first run ${ms(run.times[0])}; ${ratios(run.times, run.base)} (target ≤ 4×, ≤ 1000 ms)`,
    );
    // The phases one by one, to show where the time goes.
    const li = buildLinkIndex(notes);
    const phase = (fn: () => unknown) => ms(Math.min(...interleaved(3, () => {}, fn).times));
    console.log(
      `  phases, best of 3: indexNotes ${phase(() => indexNotes(raw))}, buildLinkIndex ${phase(() => buildLinkIndex(notes))}, ` +
        `buildBacklinks ${phase(() => buildBacklinks(notes, li))}, buildNoteTree ${phase(() => buildNoteTree(notes))}`,
    );
    expect(notes).toHaveLength(raw.length);
    expect(run.result.backlinks.size).toBeGreaterThan(0);
  });

  it("searches the vault", () => {
    // The baselines read every note's search text as if it were held: the notes work it
    // out from the body when asked, which is not what a pass over held texts costs.
    const plains = notes.map((n) => n.plain);
    const counts = new Map<string, number>();
    for (const p of plains.slice(0, 500)) for (const w of p.split(/\s+/)) if (w.length > 3) counts.set(w, (counts.get(w) ?? 0) + 1);
    const byFrequency = [...counts].sort((a, b) => b[1] - a[1]).map(([w]) => w);
    const common = byFrequency[0];
    const second = byFrequency[1];
    const rare = byFrequency[byFrequency.length - 1];
    const queries = [common, rare, "zzqx", `${common} ${second}`, `${common} ${rare}`, `${rare} ${common}`];

    const t0 = performance.now();
    searchNotes(notes, common);
    console.log(`searchNotes first query after load (fills the per-note cache): ${ms(performance.now() - t0)}`);
    const runs = 31;
    // A list as the interface holds it between reloads, its search state built by an
    // earlier query, but none that the measured query could narrow from: a search of a
    // list reuses what an earlier search of it ruled out, which would hide the cost.
    const freshLists = () => {
      const lists = Array.from({ length: runs }, () => {
        const list = [...notes];
        searchNotes(list, "\u0000");
        return list;
      });
      return () => lists.pop()!;
    };
    for (const q of queries) {
      const words = q.split(" ");
      // The stated baseline: one includes() pass over every note's plain with the first word.
      const first = interleaved(
        runs,
        () => {
          let found = 0;
          for (const p of plains) if (p.includes(words[0])) found++;
          return found;
        },
        ((next) => () => searchNotes(next(), q))(freshLists()),
      );
      let line =
        `searchNotes "${q}" (${words.length} word${words.length > 1 ? "s" : ""}, ${first.result.length} hits): ` +
        `${figure(first.times)}; baseline includes("${words[0]}") pass ${figure(first.base)}, ${ratios(first.times, first.base)}`;
      if (words.length > 1) {
        // For several words, the least any all-words search does: one pass testing each
        // word with includes() until one is missing.
        const every = interleaved(
          runs,
          () => {
            let found = 0;
            for (const p of plains) if (words.every((w) => p.includes(w))) found++;
            return found;
          },
          ((next) => () => searchNotes(next(), q))(freshLists()),
        );
        line += `; all-words includes pass ${figure(every.base)}, ${ratios(every.times, every.base)}`;
      }
      console.log(line + " (target ≤ 2×, ≤ 16 ms)");
      expect(first.result.length).toBeLessThanOrEqual(50);
    }

    // Typing a query one key at a time, as the filter and the switcher search: each key
    // against one includes() pass with what has been typed so far.
    for (const typed of [common, `${common} ${second}`, rare]) {
      const keys: number[] = [];
      const base: number[] = [];
      for (let r = 0; r < 5; r++) {
        const list = [...notes];
        searchNotes(list, "\u0000"); // the list's first search, not a keystroke's cost
        for (let i = 1; i <= typed.length; i++) {
          const q = typed.slice(0, i);
          if (q.endsWith(" ")) continue;
          const word = q.split(" ").pop()!;
          let t0 = performance.now();
          let found = 0;
          for (const p of plains) if (p.includes(word)) found++;
          base.push(performance.now() - t0);
          t0 = performance.now();
          searchNotes(list, q);
          keys.push(performance.now() - t0);
        }
      }
      console.log(`typing "${typed}": per key ${figure(keys)}; includes pass per key ${figure(base)}, ${ratios(keys, base)}`);
    }
  });
});
