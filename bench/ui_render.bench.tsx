// @vitest-environment jsdom
// Interface benchmark of note rendering: a typical 5 KB note (headings, lists, a table,
// fenced code in two languages, wiki links, an embed) rendered with NoteBody, timed two
// ways — rendered to a string (the JavaScript work: rewrite, Markdown parse, plugins,
// React) and mounted into a DOM (jsdom, whose element creation is far slower than a
// browser's) — each printed as a median next to a baseline measured in the same run:
// the same Markdown with plain react-markdown and GitHub-flavoured Markdown only (no raw
// HTML, sanitising, slugs, highlighting, wiki-link rewriting or program-drawn links).
// The machine's load average is printed too: the figures scale with contention.
import { loadavg } from "node:os";
import { describe, expect, it, vi } from "vitest";
import { renderToString } from "react-dom/server";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import Markdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { NoteBody } from "../ui/note_view/NoteBody";
import { buildLinkIndex, indexNotes } from "../ui/notes/note_index";

vi.mock("../ui/bridge/commands", () => ({ commandApi: { readAsset: () => new Promise<string>(() => {}) } }));
vi.mock("../ui/bridge/invoke", () => ({ openExternal: () => Promise.resolve() }));

const WARMUP = 10;
const RUNS = 60;

function typicalNote(): string {
  const parts = [
    "# Customer onboarding playbook",
    "",
    "This playbook describes how a new client moves from a signed contract to a live service. It is owned by [[Ann Lee]] and reviewed every quarter with the [[Delivery Team|delivery team]]; see also [[Rocks - Company to Team#Q3]] and the shortcuts in [[Glossary]].",
    "",
    "## Goals",
    "",
    "- Every client has a named owner within **one working day** of signing.",
    "- The kickoff call happens within *five* working days; notes go to [[Kickoff Notes]].",
    "- Data migration is tested on a copy before the go-live date, never on production.",
    "- Open questions are tracked in [[Onboarding Questions]] until closed.",
    "",
    "## Steps",
    "",
    "1. Create the client note from the template and link it from [[Clients]].",
    "2. Book the kickoff call and invite the account team.",
    "3. Collect access: SSO, billing contact, data export.",
    "   - Ask for a sample export first.",
    "   - Check the export against the schema below.",
    "4. Run the migration script on the staging copy.",
    "5. Agree the go-live date and write it into the client note.",
    "",
    "![[onboarding-flow.png|Onboarding flow]]",
    "",
    "## Timeline",
    "",
    "| Week | Milestone | Owner | Status |",
    "|---|---|---|---|",
    "| 1 | Kickoff and access | Account lead | done |",
    "| 2 | Data export checked | Data engineer | done |",
    "| 3 | Staging migration | Data engineer | in progress |",
    "| 4 | Training sessions | Customer success | planned |",
    "| 5 | Go-live | Account lead | planned |",
    "",
    "## Migration script",
    "",
    "The script reads the export and writes one record per customer. Run it with `--dry-run` first.",
    "",
    "```python",
    "import csv",
    "from pathlib import Path",
    "",
    "def load_customers(path: Path) -> list[dict]:",
    '    """Read the export and keep rows that have an id."""',
    "    with path.open(newline='') as f:",
    "        rows = [row for row in csv.DictReader(f) if row.get('id')]",
    "    return rows",
    "",
    "def migrate(rows, dry_run=True):",
    "    for row in rows:",
    "        if dry_run:",
    "            print('would write', row['id'])",
    "        else:",
    "            write_record(row)",
    "```",
    "",
    "The export schema:",
    "",
    "```json",
    '{ "id": "C-1042", "name": "Northwind", "plan": "pro", "seats": 25, "active": true }',
    "```",
    "",
    "## Checklist",
    "",
    "- [x] Owner named",
    "- [x] Kickoff booked",
    "- [ ] Staging migration passed",
    "- [ ] Training delivered",
    "",
    "> Keep the client informed: a short weekly update beats a long monthly one. — [[Support Handbook]]",
    "",
    "### Risks",
    "",
    "Late exports are the most common cause of delay. When the export is late by more than a week, escalate to [[Head of Delivery]] and note it in [[Weekly Scorecard]]. Missing SSO details block training; ask early.",
    "",
    "### Related",
    "",
    "- [[Offboarding Playbook]]",
    "- [[Pricing]] and [[Contracts#Renewals|renewals]]",
    "- External: [service status](https://status.example.com) and <https://docs.example.com/onboarding>",
    "",
  ];
  let text = parts.join("\n");
  // Pad with ordinary prose to about 5 KB.
  const filler =
    "\nWe review this playbook after each onboarding and fold what we learned back into the steps above, so that the next client starts from a better place than the last one.\n";
  while (text.length < 5000) text += filler;
  return text;
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

type Make = () => React.ReactNode;

interface Timing {
  median: number;
  p90: number;
  html: string;
}

// One timed render: the milliseconds it took and the HTML it produced.
type Once = (make: Make) => { ms: number; html: string };

const toString: Once = (make) => {
  const t0 = performance.now();
  const html = renderToString(make());
  return { ms: performance.now() - t0, html };
};

// Mounts into a fresh root (parsing, rendering and DOM creation); reading the HTML back
// and unmounting happen after the clock stops.
function mountInto(container: HTMLElement): Once {
  return (make) => {
    const root = createRoot(container);
    const t0 = performance.now();
    flushSync(() => root.render(make()));
    const ms = performance.now() - t0;
    const html = container.innerHTML;
    flushSync(() => root.unmount());
    return { ms, html };
  };
}

// Baseline and program runs alternate, in turns, so that both see the same load on a
// shared machine; warm-up runs are left out.
function timePair(once: Once, base: Make, program: Make): [Timing, Timing] {
  const times: [number[], number[]] = [[], []];
  const html = ["", ""];
  for (let i = 0; i < WARMUP + RUNS; i++) {
    const turns = i % 2 ? [0, 1] : [1, 0];
    for (const k of turns) {
      const r = once(k === 0 ? base : program);
      html[k] = r.html;
      if (i >= WARMUP) times[k].push(r.ms);
    }
  }
  return [0, 1].map((k) => {
    const sorted = [...times[k]].sort((a, b) => a - b);
    return { median: median(times[k]), p90: sorted[Math.floor(sorted.length * 0.9)], html: html[k] };
  }) as [Timing, Timing];
}

const ms = (t: Timing) => `median ${t.median.toFixed(2)} ms, p90 ${t.p90.toFixed(2)} ms`;

describe("note rendering", () => {
  it("renders a typical 5 KB note with NoteBody", () => {
    const body = typicalNote();
    const notes = indexNotes(
      ["Ann Lee", "Glossary", "Clients", "Pricing", "Weekly Scorecard"].map((name) => ({
        rel_path: `People/${name}.md`,
        abs_path: `/vault/People/${name}.md`,
        name,
        content: "",
      })),
    );
    const linkIndex = buildLinkIndex(notes);
    const onOpenNote = () => {};

    const plain = () => <Markdown remarkPlugins={[remarkGfm]}>{body}</Markdown>;
    const program = () => <NoteBody body={body} vaultPath="/vault" linkIndex={linkIndex} onOpenNote={onOpenNote} />;
    const [baseString, ourString] = timePair(toString, plain, program);
    const container = document.createElement("div");
    document.body.append(container);
    const [baseMount, ours] = timePair(mountInto(container), plain, program);
    container.remove();

    const size = new TextEncoder().encode(body).length;
    console.log(
      `note: ${size} bytes of Markdown; ${WARMUP} warm-up and ${RUNS} measured runs each; ` +
        `load average ${loadavg().map((x) => x.toFixed(2)).join(" ")}`,
    );
    console.log(`to string  baseline (react-markdown + GFM only): ${ms(baseString)}`);
    console.log(
      `to string  NoteBody: ${ms(ourString)}, ratio ${(ourString.median / baseString.median).toFixed(2)}× (target ≤ 16 ms)`,
    );
    console.log(`DOM mount  baseline (react-markdown + GFM only): ${ms(baseMount)}`);
    console.log(`DOM mount  NoteBody: ${ms(ours)}, ratio ${(ours.median / baseMount.median).toFixed(2)}×`);

    // The measured render did the program's work: links drawn, code highlighted, slugs.
    expect(size).toBeGreaterThanOrEqual(5000);
    expect(ours.html).toContain('class="wikilink"');
    expect(ours.html).toContain('class="wikilink wikilink-missing"');
    expect(ours.html).toContain("hljs-keyword");
    expect(ours.html).toContain('id="migration-script"');
    expect(ourString.html).toContain("hljs-keyword");
    expect(baseMount.html).not.toContain("hljs");
  });
});
