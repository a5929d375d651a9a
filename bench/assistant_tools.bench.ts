// The search_notes tool as the model calls it, over the vault of ORVO_BENCH_VAULT_JSON
// (bench/assistant_tools.sh makes it), against one searchNotes call on the same notes,
// the two alternated in the same run. The tool adds taking the first 15 hits and making
// their records (path, title, 240-character snippet).
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import type { Note } from "../ui/bridge/types";
import { indexNotes } from "../ui/notes/note_index";
import { searchNotes } from "../ui/notes/search";
import { scopeNotes } from "../ui/assistant/prompt";
import { vaultTools } from "../ui/assistant/tools";

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}
const ms = (x: number) => `${x.toFixed(2)} ms`;

async function interleaved(runs: number, baseline: () => unknown, subject: () => Promise<unknown>) {
  const base: number[] = [];
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    let t0 = performance.now();
    baseline();
    base.push(performance.now() - t0);
    t0 = performance.now();
    await subject();
    times.push(performance.now() - t0);
  }
  return { base, times };
}

describe("search_notes tool", () => {
  const file = process.env.ORVO_BENCH_VAULT_JSON;
  it.skipIf(!file)("costs about one searchNotes call", async () => {
    const notes = indexNotes(JSON.parse(readFileSync(file!, "utf8")) as Note[]);
    console.log(`vault: ${notes.length} notes`);
    const scoped = scopeNotes(notes, { type: "project" });
    const tools = vaultTools(scoped);
    const execute = tools.search_notes.execute as unknown as (i: { query: string }, o: unknown) => Promise<{ count: number }>;
    const counts = new Map<string, number>();
    for (const n of notes.slice(0, 500)) for (const w of n.plain.split(/\s+/)) if (w.length > 3) counts.set(w, (counts.get(w) ?? 0) + 1);
    const byFrequency = [...counts].sort((a, b) => b[1] - a[1]).map(([w]) => w);
    const queries = [byFrequency[0], byFrequency[byFrequency.length - 1], `${byFrequency[0]} ${byFrequency[1]}`, "zzqx"];
    searchNotes(notes, queries[0]); // fills the per-note search cache, as the loaded vault has
    const runs = 31;
    for (const q of queries) {
      const r = await interleaved(
        runs,
        () => searchNotes(notes, q),
        () => execute({ query: q }, { toolCallId: "b", messages: [] }),
      );
      const hits = (await execute({ query: q }, {})).count;
      console.log(
        `search_notes "${q}" (${hits} results): median ${ms(median(r.times))}; searchNotes median ${ms(median(r.base))}; ` +
          `ratio ${(median(r.times) / median(r.base)).toFixed(2)}× (target ≤ 2×)`,
      );
      expect(hits).toBeLessThanOrEqual(15);
    }
    // What an answer pays once before its first tool call.
    const setup = await interleaved(
      9,
      () => searchNotes(notes, queries[0]),
      async () => vaultTools(scopeNotes(notes, { type: "project" })),
    );
    console.log(`vaultTools setup per answer: median ${ms(median(setup.times))} (one searchNotes: ${ms(median(setup.base))})`);
  });
});
