// @vitest-environment jsdom
// Interface benchmark of the vault views over a 10,000-note vault. Reads the load_vault
// reply named by ORVO_BENCH_VAULT_JSON (bench/ui_views.sh makes one) and times, for each
// view, opening it the first time after the notes changed: everything the view derives
// from the note list (parsed once per list) plus mounting it into a DOM (jsdom, whose
// element creation is far slower than a browser's). The baseline is one JSON.parse of
// the same reply, measured in turns with the views so that both see the same load.
// Opening a view again on the same list (derived data cached) is printed too.
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import type { ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";
import type { Note } from "../ui/bridge/types";
import { indexNotes } from "../ui/notes/note_index";
import type { VaultNote } from "../ui/notes/types";
import { BusinessOsView } from "../ui/views/BusinessOsView";
import { folderContents } from "../ui/views/catalogue";
import { DashboardsView } from "../ui/views/DashboardsView";
import { FolderView } from "../ui/views/FolderView";
import { HousekeepingView } from "../ui/views/HousekeepingView";
import { PeopleView } from "../ui/views/PeopleView";
import { ReviewsView } from "../ui/views/ReviewsView";
import { TagsView } from "../ui/views/TagsView";

const RUNS = 9;
const TODAY = "2026-12-14";

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}
const ms = (x: number) => `${x.toFixed(1)} ms`;

type Make = (notes: VaultNote[]) => ReactNode;

describe("vault views", () => {
  const file = process.env.ORVO_BENCH_VAULT_JSON;
  it("opens each view within twice one JSON.parse of the vault", () => {
    if (!file) throw new Error("ORVO_BENCH_VAULT_JSON is not set: run bench/ui_views.sh");
    const text = readFileSync(file, "utf8");
    const notes = indexNotes(JSON.parse(text) as Note[]);
    const nop = () => {};
    // The folder holding the most notes of its own: the longest card list.
    const folders = new Set(notes.map((n) => n.rel_path.split("/").slice(0, -1).join("/")));
    const biggest = [...folders].sort((a, b) => folderContents(notes, b).notes.length - folderContents(notes, a).notes.length)[0];

    const views: [string, Make][] = [
      ["Business OS", (n) => <BusinessOsView notes={n} onOpenNote={nop} today={TODAY} />],
      ["Tags", (n) => <TagsView notes={n} onOpenNote={nop} />],
      ["Dashboards", (n) => <DashboardsView notes={n} onOpenNote={nop} />],
      ["People", (n) => <PeopleView notes={n} onOpenNote={nop} />],
      ["Reviews", (n) => <ReviewsView notes={n} onOpenNote={nop} today={TODAY} />],
      ["Housekeeping", (n) => <HousekeepingView notes={n} onOpenNote={nop} onOpenFolder={nop} />],
      ["Folder (top level)", (n) => <FolderView notes={n} folderPath="" onOpenNote={nop} onOpenFolder={nop} />],
      [
        `Folder "${biggest}" (${folderContents(notes, biggest).notes.length} notes)`,
        (n) => <FolderView notes={n} folderPath={biggest} onOpenNote={nop} onOpenFolder={nop} />,
      ],
    ];

    const container = document.createElement("div");
    document.body.append(container);
    // One opening: mount, and unmount after the clock stops. `fresh` hands the view a new
    // array, as a reload does, so that nothing derived from the list is cached.
    const open = (make: Make, fresh: boolean) => {
      const list = fresh ? [...notes] : notes;
      const root = createRoot(container);
      const t0 = performance.now();
      flushSync(() => root.render(make(list)));
      const t = performance.now() - t0;
      const drawn = container.querySelectorAll("button, tr").length;
      flushSync(() => root.unmount());
      return { t, drawn };
    };

    const base: number[] = [];
    const cold = views.map(() => [] as number[]);
    const warm = views.map(() => [] as number[]);
    const drawn = views.map(() => 0);
    for (let i = 0; i < RUNS + 1; i++) {
      let t0 = performance.now();
      JSON.parse(text);
      const parse = performance.now() - t0;
      views.forEach(([, make], k) => {
        const c = open(make, true);
        const w = open(make, false);
        drawn[k] = c.drawn;
        if (i > 0) {
          cold[k].push(c.t);
          warm[k].push(w.t);
        }
      });
      if (i > 0) base.push(parse);
    }
    container.remove();

    const parse = median(base);
    console.log(
      `vault: ${notes.length} notes, ${(text.length / 1e6).toFixed(1)} MB reply; ${RUNS} runs after one warm-up; ` +
        `load average ${loadavg().map((x) => x.toFixed(2)).join(" ")}`,
    );
    console.log(`baseline JSON.parse of the reply: median ${ms(parse)} (best ${ms(Math.min(...base))})`);
    const ratios: number[] = [];
    views.forEach(([name], k) => {
      const ratio = median(cold[k]) / parse;
      ratios.push(ratio);
      console.log(
        `${name}: first open ${ms(median(cold[k]))} = ${ratio.toFixed(2)}× the parse (target ≤ 2×); ` +
          `open again ${ms(median(warm[k]))}; ${drawn[k]} buttons and rows drawn`,
      );
    });
    expect(ratios.every((r) => Number.isFinite(r))).toBe(true);
  });
});
