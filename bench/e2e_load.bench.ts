// The workspace as a user meets it, end to end, in both front doors: browser mode in
// Debian's Chromium and the desktop window through WebKitWebDriver. Over a 2-note vault,
// the demo vault and the generated vaults of bench/e2e_load.sh it measures
//   - the first rendered note, against the same on the 2-note vault (target ≤ 1.3×), and
//     against the same note copied into a 2-note vault of its own (what the vault's size
//     costs, apart from what that note costs to draw): on a reload of the page, and on a
//     fresh start of the program;
//   - the index ready, against a raw read of the vault's files (target ≤ 2× at 10k);
//   - the note on screen updated after its file changed, against the watcher's 300 ms
//     settle delay (target ≤ settle + 200 ms);
//   - a keystroke in the quick switcher and in the sidebar filter, against the same
//     keystroke on the 2-note vault (target ≤ 2× at 50k);
//   - the peak memory of the backend process and of the page over a fresh start of the
//     program, its reloads and keystrokes, against the notes' bytes (target ≤ 3× at 50k);
//     in browser mode also what the page holds at rest after them (its private
//     footprint), split by Chromium's own memory dump (strings, script heap, array
//     buffers, the rest), against the same on the 2-note vault: the floor under the peak.
// Times come from the page's own clock: the marks "oq:first-note", "oq:index-ready" when
// the interface sets them, otherwise the moment the note body (or the workspace without a
// loading index) appears in the document.
//   ORVO_BENCH_VAULTS ("10000=/path 50000=/path")  BENCH_RUNS (3)  BENCH_DOORS ("browser desktop")
import { execFileSync } from "node:child_process";
import { appendFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { By, type WebDriver, type WebElement } from "selenium-webdriver";
import { launchChromium } from "../e2e/lib/chromium";
import { openDesktop, type RunningDesktop } from "../e2e/lib/desktop";
import { startServer, type RunningServer } from "../e2e/lib/server";
import { makeSandbox } from "../e2e/lib/sandbox";
import { sleep } from "../e2e/lib/wait";

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const DOORS = (process.env.BENCH_DOORS ?? "browser desktop").split(/\s+/).filter(Boolean);
const SETTLE_MS = 300;
const QUERY = "review";

interface VaultCase {
  label: string;
  path: string;
  notes: number;
  bytes: number;
}

// ---- page scripts (plain JavaScript: the page's policy forbids eval, so they are sent as text) ----

// Installs, at most once per document, a promise of the first note's and the index's times.
const LOAD_PROBE = `(() => {
  if (window.__oqLoad) return;
  const mark = (n) => { const e = performance.getEntriesByName(n); return e.length ? e[0].startTime : undefined; };
  const noteShown = () => !!document.querySelector('[data-testid="main-area"] article .prose-orvo > :not(.note-pending)');
  const indexReady = () => { const ws = document.querySelector('[data-testid="workspace"]'); return !!ws && ws.getAttribute("data-index-state") !== "loading"; };
  const r = { shownAtStart: noteShown() };
  window.__oqLoad = new Promise((resolve) => {
    let obs = null, iv = 0;
    const check = () => {
      if (r.firstNote === undefined) { const m = mark("oq:first-note"); if (m !== undefined) r.firstNote = m; else if (noteShown()) r.firstNote = performance.now(); }
      if (r.indexReady === undefined) { const m = mark("oq:index-ready"); if (m !== undefined) r.indexReady = m; else if (indexReady()) r.indexReady = performance.now(); }
      if (r.firstNote !== undefined && r.indexReady !== undefined) { if (obs) obs.disconnect(); clearInterval(iv); resolve(r); }
    };
    iv = setInterval(check, 10);
    const start = () => { obs = new MutationObserver(check); obs.observe(document, { subtree: true, childList: true, attributes: true }); check(); };
    if (document.documentElement) start(); else document.addEventListener("readystatechange", start, { once: true });
  });
})()`;

// Installs a promise of the wall-clock time at which the open note shows `token`.
const RELOAD_PROBE = (token: string) => `(() => {
  const shown = () => { const a = document.querySelector('[data-testid="main-area"] article'); return !!a && a.textContent.includes(${JSON.stringify(token)}); };
  window.__oqReload = new Promise((resolve) => {
    const check = () => { if (shown()) { obs.disconnect(); clearInterval(iv); resolve(performance.timeOrigin + performance.now()); } };
    const obs = new MutationObserver(check);
    obs.observe(document, { subtree: true, childList: true, characterData: true });
    const iv = setInterval(check, 10);
  });
})()`;

// Records, for every key pressed, the time to the second animation frame after its hits
// are in: the work the key causes and the drawing of its result. A long search goes on
// in slices after the key's first frame, with its list marked busy until it is done.
const KEY_PROBE = `(() => {
  if (window.__oqKeys) return;
  window.__oqKeys = [];
  const busy = () => !!document.querySelector('[data-testid="quick-switcher-list"][aria-busy="true"], [data-testid="filter-results"][aria-busy="true"]');
  window.addEventListener("keydown", () => {
    const t0 = performance.now();
    const frame = () => requestAnimationFrame(() => (busy() ? frame() : requestAnimationFrame(() => window.__oqKeys.push(performance.now() - t0))));
    frame();
  }, true);
})()`;

const OPEN_NOTE_REL = (vault: string) =>
  `(() => { try { return JSON.parse(localStorage.getItem(${JSON.stringify("orvo-quirn:recents:" + vault)}) || "[]")[0] || null; } catch { return null; } })()`;

// ---- the two front doors behind one small interface ----

interface Door {
  /** Loads the app afresh (a reload of the page) and returns the page's load times. */
  load(): Promise<{ firstNote: number; indexReady: number; shownAtStart: boolean }>;
  eval<T>(expression: string): Promise<T>;
  /** Awaits a promise the page holds under window[name]. */
  awaitGlobal<T>(name: string, timeoutMs: number): Promise<T>;
  click(css: string): Promise<void>;
  type(css: string, key: string): Promise<void>;
  backendPid(): number;
  pagePids(): number[];
  /** What the page's process holds now, split by the browser's own account; null where it gives none. */
  memorySplit?(): Promise<MemorySplit | null>;
  close(): Promise<void>;
}

/** A page process's memory as its browser accounts for it, in bytes. */
interface MemorySplit {
  /** The private footprint: the memory the process has for itself. */
  whole: number;
  /** Blink's string and buffer partition: the notes' texts, the other strings outside the script heap, Blink's own buffers. */
  strings: number;
  /** Of `strings`, what live allocations take up (the rest is free but still held). */
  stringsInUse: number;
  /** The script heaps, the window's and its workers'. */
  scriptHeap: number;
  arrayBuffers: number;
}

type CdpSession = Awaited<ReturnType<Browser["newBrowserCDPSession"]>>;
type TraceEvent = {
  ph: string;
  pid: number;
  id?: string;
  args?: { dumps?: { process_totals?: Record<string, string>; allocators?: Record<string, { attrs?: Record<string, { value?: string }> }> } };
};

/**
 * A detailed memory dump of every process of the browser (its memory-infra tracing),
 * split for the page's process: the renderer with the largest footprint. Null when the
 * browser gives none within 60 s.
 */
function chromiumMemorySplit(cdp: CdpSession): Promise<MemorySplit | null> {
  return Promise.race([dumpAndSplit(cdp), sleep(60_000).then(() => null)]);
}

async function dumpAndSplit(cdp: CdpSession): Promise<MemorySplit | null> {
  const events: TraceEvent[] = [];
  const collect = (e: { value: object[] }) => {
    events.push(...(e.value as TraceEvent[]));
  };
  cdp.on("Tracing.dataCollected", collect);
  const complete = new Promise<void>((resolve) => cdp.once("Tracing.tracingComplete", () => resolve()));
  await cdp.send("Tracing.start", {
    traceConfig: { includedCategories: ["disabled-by-default-memory-infra"], excludedCategories: ["*"], memoryDumpConfig: { triggers: [] } },
    transferMode: "ReportEvents",
  } as never);
  const dumped = (await cdp.send("Tracing.requestMemoryDump" as never, { levelOfDetail: "detailed" } as never)) as { success?: boolean };
  await cdp.send("Tracing.end");
  await complete;
  cdp.off("Tracing.dataCollected", collect);
  if (!dumped.success) return null;
  // A process's totals and its allocators come as two events of the same dump.
  const totals = new Map<string, Record<string, string>>();
  for (const e of events) if (e.ph === "v" && e.args?.dumps?.process_totals) totals.set(`${e.pid}:${e.id}`, e.args.dumps.process_totals);
  const hex = (v: string | undefined) => (v === undefined ? 0 : parseInt(v, 16));
  let best: MemorySplit | null = null;
  for (const e of events) {
    const allocators = e.ph === "v" ? e.args?.dumps?.allocators : undefined;
    if (!allocators || !allocators["v8/main"]) continue; // not a renderer
    const size = (k: string, attr = "size") => hex(allocators[k]?.attrs?.[attr]?.value);
    const split: MemorySplit = {
      whole: hex(totals.get(`${e.pid}:${e.id}`)?.private_footprint_bytes),
      strings: size("partition_alloc/partitions/buffer"),
      stringsInUse: size("partition_alloc/partitions/buffer", "allocated_objects_size"),
      scriptHeap: size("v8"),
      arrayBuffers: size("partition_alloc/partitions/array_buffer"),
    };
    if (best === null || split.whole > best.whole) best = split;
  }
  return best;
}

function descendants(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(ppid, [...(children.get(ppid) ?? []), Number(entry)]);
    } catch {
      // gone meanwhile
    }
  }
  const out: number[] = [];
  const stack = [root];
  while (stack.length > 0) for (const c of children.get(stack.pop()!) ?? []) out.push(c), stack.push(c);
  return out;
}

const cmdline = (pid: number) => {
  try {
    // Chromium's children rewrite their title, which joins the arguments with blanks.
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split(/[\0 ]/);
  } catch {
    return [];
  }
};

/** A figure of the process's memory in /proc (VmHWM, VmRSS) in bytes, 0 when it is gone. */
function statusBytes(pid: number, field: "VmHWM" | "VmRSS"): number {
  try {
    const m = new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, "utf8"));
    return m ? Number(m[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

/**
 * The highest resident memory of a set of processes (the highest of any one of them),
 * sampled every 25 ms, with their VmHWM at the end. The kernel's own peak is not enough:
 * Chromium resets it (clear_refs) when it takes a memory dump, and a renderer read 839 MB
 * at the end of a load that had sampled 1208 MB.
 */
function peakSampler(pids: () => number[]) {
  let peak = 0;
  let known: number[] = [];
  let scanned = 0;
  const sample = () => {
    if (Date.now() - scanned > 200) {
      scanned = Date.now();
      try {
        known = pids();
      } catch {
        // the program is not up yet
      }
    }
    for (const pid of known) peak = Math.max(peak, statusBytes(pid, "VmRSS"));
  };
  const timer = setInterval(sample, 25);
  return {
    /** Stops sampling; the peak, the kernel's included. */
    stop(): number {
      clearInterval(timer);
      sample();
      for (const pid of known) peak = Math.max(peak, statusBytes(pid, "VmHWM"));
      return peak;
    },
  };
}

async function browserDoor(vault: VaultCase | "demo"): Promise<Door & { server: RunningServer }> {
  const server = await startServer({ vault: vault === "demo" ? "demo" : vault.path });
  const browser: Browser = await launchChromium();
  const page: Page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.addInitScript(LOAD_PROBE);
  await page.addInitScript(KEY_PROBE);
  let first = true;
  const door: Door & { server: RunningServer } = {
    server,
    async load() {
      if (first) await page.goto(server.url);
      else await page.reload();
      first = false;
      return await door.awaitGlobal("__oqLoad", 300_000);
    },
    eval: (expression) => page.evaluate(expression),
    awaitGlobal: <T,>(name: string, timeoutMs: number) =>
      Promise.race<T>([
        page.evaluate<T>(`window.${name}`),
        sleep(timeoutMs).then(() => {
          throw new Error(`the page gave no ${name} within ${timeoutMs} ms`);
        }),
      ]),
    click: (css) => page.click(css),
    async type(css, key) {
      await page.focus(css);
      await page.keyboard.press(key);
    },
    backendPid() {
      // The program started by the server helper runs in the sandbox.
      const pid = descendants(process.pid).find((p) => cmdline(p)[0]?.endsWith("orvo-quirn") && cmdline(p).includes("--serve"));
      if (!pid) throw new Error("the browser-mode program was not found");
      return pid;
    },
    pagePids: () => descendants(process.pid).filter((p) => cmdline(p).some((a) => a === "--type=renderer")),
    async memorySplit() {
      const cdp = await browser.newBrowserCDPSession();
      try {
        return await chromiumMemorySplit(cdp);
      } finally {
        await cdp.detach();
      }
    },
    async close() {
      await browser.close();
      await server.stop();
      server.sandbox.remove();
    },
  };
  return door;
}

async function desktopDoor(vault: VaultCase | "demo"): Promise<Door & { desktop: RunningDesktop }> {
  const desktop = await openDesktop({ vault: vault === "demo" ? "demo" : vault.path });
  const driver: WebDriver = desktop.driver;
  await (driver.manage() as unknown as { setTimeouts(t: { script: number }): Promise<void> }).setTimeouts({ script: 300_000 });
  try {
    await driver.manage().window().setRect({ width: 1440, height: 900 });
  } catch {
    // the window keeps its size
  }
  const elements = new Map<string, WebElement>();
  const element = async (css: string) => {
    let e = elements.get(css);
    if (!e) {
      e = await driver.findElement(By.css(css));
      elements.set(css, e);
    }
    return e;
  };
  const program = () => {
    const pid = descendants(process.pid).find((p) => cmdline(p)[0]?.endsWith("orvo-quirn") && cmdline(p).includes("--automation"));
    if (!pid) throw new Error("the desktop program was not found");
    return pid;
  };
  let first = true;
  const door: Door & { desktop: RunningDesktop } = {
    desktop,
    async load() {
      if (!first) {
        // A fresh document: reload, then wait for the new time origin.
        const before = await driver.executeScript<number>("return performance.timeOrigin");
        await driver.executeScript("setTimeout(() => location.reload(), 0)");
        for (;;) {
          await sleep(5);
          try {
            if ((await driver.executeScript<number>("return performance.timeOrigin")) !== before) break;
          } catch {
            // the document is being replaced
          }
        }
      }
      first = false;
      elements.clear();
      await driver.executeScript(LOAD_PROBE);
      return await door.awaitGlobal("__oqLoad", 300_000);
    },
    eval: (expression) => driver.executeScript(`return ${expression}`),
    async awaitGlobal(name) {
      return await driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; Promise.resolve(window.${name}).then(done, (e) => done({ error: String(e) }));`);
    },
    async click(css) {
      await (await element(css)).click();
    },
    async type(css, key) {
      await (await element(css)).sendKeys(key === "Escape" ? "\uE00C" : key);
    },
    backendPid: program,
    pagePids: () => descendants(program()).filter((p) => (cmdline(p)[0] ?? "").endsWith("WebKitWebProcess")),
    async close() {
      await desktop.close();
    },
  };
  await driver.executeScript(KEY_PROBE);
  return door;
}

// ---- measurements ----

interface Figures {
  firstNote: number;
  /** The first note on a fresh start of the program. */
  freshFirstNote: number;
  indexReady: number;
  earlyProbe: boolean;
  reload?: number;
  switcherKey?: number;
  filterKey?: number;
  backendPeak?: number;
  pagePeak?: number;
  /** What the page holds at rest once the peaks are taken (browser mode). */
  pageAtRest?: MemorySplit | null;
  /** The note the vault opened on, relative to the vault. */
  openedOn?: string;
}

// Progress on standard error as it happens (the table comes at the end of each door).
const started = Date.now();
const progress = (text: string) => process.stderr.write(`[e2e_load ${((Date.now() - started) / 1000).toFixed(0)} s] ${text}\n`);

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function keystrokes(door: Door, css: string, text: string): Promise<number[]> {
  await door.eval(KEY_PROBE);
  const times: number[] = [];
  for (const ch of text) {
    const before = await door.eval<number>("window.__oqKeys.length");
    await door.type(css, ch);
    const end = Date.now() + 30_000;
    let now = before;
    while (now <= before) {
      if (Date.now() > end) throw new Error(`the key ${JSON.stringify(ch)} into ${css} drew no frame within 30 s`);
      await sleep(5);
      now = await door.eval<number>("window.__oqKeys.length");
    }
    const all = await door.eval<number[]>("window.__oqKeys");
    times.push(all[all.length - 1]);
    await sleep(50);
  }
  return times;
}

async function measureReload(door: Door, vaultPath: string): Promise<number | undefined> {
  const rel = await door.eval<string | null>(OPEN_NOTE_REL(vaultPath));
  if (!rel) return undefined;
  const file = join(vaultPath, rel);
  const original = readFileSync(file);
  const token = `Bench reload ${Date.now().toString(36)}`;
  try {
    await door.eval(RELOAD_PROBE(token));
    const written = Date.now();
    appendFileSync(file, `\n\n${token}\n`);
    const shown = await door.awaitGlobal<number>("__oqReload", 120_000);
    progress(`reload of ${rel}: ${Math.round(shown - written)} ms`);
    return shown - written;
  } finally {
    writeFileSync(file, original);
    // Let the restoring reload pass before anything else is measured.
    const end = Date.now() + 120_000;
    while (Date.now() < end && (await door.eval<boolean>(`(document.querySelector('[data-testid="main-area"] article')?.textContent ?? "").includes(${JSON.stringify(token)})`)))
      await sleep(50);
  }
}

async function measure(doorName: string, vault: VaultCase | "demo", runs: number, keys: boolean): Promise<Figures> {
  const open = () => (doorName === "browser" ? browserDoor(vault) : desktopDoor(vault));
  type Opened = Door & { server?: RunningServer; desktop?: RunningDesktop };
  const pathIn = (door: Opened) => (vault === "demo" ? (door.server ?? door.desktop)!.vaultPath! : vault.path);
  let door: Opened | null = await open();
  let backendPeak: ReturnType<typeof peakSampler> | null = null;
  let pagePeak: ReturnType<typeof peakSampler> | null = null;
  try {
    const label = vault === "demo" ? "demo" : vault.label;
    progress(`${doorName} ${label}: first start`);
    await door.load(); // the first start warms the caches; the reloads are measured
    const loads = [];
    for (let i = 0; i < runs; i++) {
      loads.push(await door.load());
      progress(`${doorName} ${label}: load ${JSON.stringify(loads[i])}`);
    }
    // The rest is measured on a fresh start of the program, so that the peaks are those of
    // one start as a user meets it (then the reloads and the keys): after a reload the old
    // document's heap can still be in the page's process while the new one fills.
    // As many fresh starts as reloads, best taken: a reload first tears down the document
    // before it, which a large vault's makes slow, while a user opening the program meets
    // a fresh start. The peaks are those of the last.
    const fresh = [];
    for (let i = 0; i < runs; i++) {
      await door.close();
      backendPeak?.stop();
      pagePeak?.stop();
      door = null;
      door = await open();
      const opened: Opened = door;
      backendPeak = peakSampler(() => [opened.backendPid()]);
      pagePeak = peakSampler(() => opened.pagePids());
      fresh.push(await door.load());
      progress(`${doorName} ${label}: fresh start ${JSON.stringify(fresh[i])}`);
    }
    const vaultPath = pathIn(door);
    const f: Figures = {
      firstNote: Math.min(...loads.map((l) => l.firstNote)),
      freshFirstNote: Math.min(...fresh.map((l) => l.firstNote)),
      indexReady: Math.min(...loads.map((l) => l.indexReady)),
      earlyProbe: loads.some((l) => l.shownAtStart),
      openedOn: (await door.eval<string | null>(OPEN_NOTE_REL(vaultPath))) ?? undefined,
    };
    const reloads = [];
    // Twice, best taken; once on the largest vaults, where a slow reload takes long.
    for (let i = 0; i < (keys && vault !== "demo" && vault.notes >= 50_000 ? 1 : 2); i++) {
      const r = await measureReload(door, vaultPath);
      if (r !== undefined) reloads.push(r);
    }
    if (reloads.length > 0) f.reload = Math.min(...reloads);
    if (keys) {
      progress(`${doorName} ${label}: keystrokes`);
      await door.click('[data-testid="sidebar"] button:has(kbd)');
      f.switcherKey = median(await keystrokes(door, '[data-testid="quick-switcher-input"]', QUERY));
      await door.type('[data-testid="quick-switcher-input"]', "Escape");
      if ((await door.eval<boolean>("!!document.querySelector('[data-testid=\"quick-switcher\"]')")))
        await door.click('[data-testid="quick-switcher"]');
      f.filterKey = median(await keystrokes(door, 'input[aria-label="Filter notes"]', QUERY));
    }
    f.backendPeak = backendPeak?.stop() ?? 0;
    f.pagePeak = pagePeak?.stop() ?? 0;
    // After the peaks: a dump of the page's memory costs time and resets the kernel's peak.
    if (keys && door.memorySplit) f.pageAtRest = await door.memorySplit();
    return f;
  } finally {
    backendPeak?.stop();
    pagePeak?.stop();
    await door?.close();
  }
}

// ---- vaults and baselines ----

function isIgnored(name: string) {
  return name.startsWith(".") || name === "node_modules" || name === "_code" || name === "_assets";
}

function noteStats(root: string): { notes: number; bytes: number } {
  let notes = 0;
  let bytes = 0;
  const walk = (dir: string) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      if (e.isDirectory()) {
        if (!isIgnored(e.name)) walk(join(dir, e.name));
      } else if (e.name.endsWith(".md")) {
        notes += 1;
        bytes += statSync(join(dir, e.name)).size;
      }
    }
  };
  walk(root);
  return { notes, bytes };
}

/** A plain read of every note of the vault (warm cache), best of three, in ms. */
function rawRead(path: string): number {
  const cmd = ["-c", 'find "$0" -name "*.md" -print0 | xargs -0 cat > /dev/null', path];
  execFileSync("sh", cmd);
  let best = Infinity;
  for (let i = 0; i < 3; i++) {
    const t = performance.now();
    execFileSync("sh", cmd);
    best = Math.min(best, performance.now() - t);
  }
  return best;
}

function twoNoteVault(): string {
  const dir = mkdtempSync(join(tmpdir(), "oq-bench-two-"));
  writeFileSync(join(dir, "Home.md"), "---\ntitle: Home\n---\n# Home\n\nWelcome. See [[Plan]].\n");
  writeFileSync(join(dir, "Plan.md"), "# Plan\n\nThe plan for the quarter.\n");
  return dir;
}

/**
 * A 2-note vault that opens on a copy of a vault's opening note: the first note of the
 * large vault against the same note drawn where there is nothing else, so that the
 * ratio shows what the vault's size costs and not what one note costs to draw.
 */
function sameNoteVault(from: string, rel: string): string {
  const dir = mkdtempSync(join(tmpdir(), "oq-bench-same-"));
  writeFileSync(join(dir, rel.split("/").pop()!), readFileSync(join(from, rel)));
  writeFileSync(join(dir, "zzz.md"), "# zzz\n");
  return dir;
}

function generatedVaults(): VaultCase[] {
  return (process.env.ORVO_BENCH_VAULTS ?? "")
    .split(/\s+/)
    .filter(Boolean)
    .map((entry) => {
      const [count, path] = entry.split(/=(.*)/s);
      return { label: `${Number(count) / 1000}k`, path, ...noteStats(path) };
    });
}

// ---- report ----

const ms = (x: number) => `${Math.round(x)} ms`;
const mb = (x: number) => `${(x / 1024 / 1024).toFixed(x < 10 * 1024 * 1024 ? 1 : 0)} MB`;

interface Row {
  vault: string;
  figure: string;
  value: string;
  baseline: string;
  ratio: string;
  target: string;
}

function printTable(door: string, rows: Row[]) {
  const head: Row = { vault: "vault", figure: "figure", value: "value", baseline: "baseline (same run)", ratio: "ratio", target: "target" };
  const all = [head, ...rows];
  const width = (k: keyof Row) => Math.max(...all.map((r) => r[k].length));
  const line = (r: Row) =>
    (["vault", "figure", "value", "baseline", "ratio", "target"] as const).map((k) => r[k].padEnd(width(k))).join("  ");
  console.log(`\n== end-to-end load, ${door} ==\n` + all.map(line).join("\n"));
}

describe("end-to-end load", () => {
  for (const doorName of DOORS) {
    it(`in the ${doorName === "browser" ? "browser (Chromium)" : "desktop window (WebKitGTK)"}`, { timeout: 1_800_000 }, async () => {
      const twoPath = twoNoteVault();
      try {
        const two: VaultCase = { label: "2 notes", path: twoPath, ...noteStats(twoPath) };
        const base = await measure(doorName, two, RUNS, true);
        const rows: Row[] = [];
        const early = (f: Figures) => (f.earlyProbe ? " (≤)" : "");
        rows.push({ vault: two.label, figure: "first note", value: ms(base.firstNote) + early(base), baseline: "", ratio: "", target: "" });
        rows.push({ vault: two.label, figure: "first note, fresh start", value: ms(base.freshFirstNote), baseline: "", ratio: "", target: "" });
        rows.push({ vault: two.label, figure: "quick-switcher key", value: ms(base.switcherKey!), baseline: "", ratio: "", target: "" });
        rows.push({ vault: two.label, figure: "filter key", value: ms(base.filterKey!), baseline: "", ratio: "", target: "" });
        const cases: (VaultCase | "demo")[] = ["demo", ...generatedVaults()];
        for (const v of cases) {
          const label = v === "demo" ? "demo" : v.label;
          const big = v !== "demo" && v.notes >= 50_000;
          const f = await measure(doorName, v, RUNS, big);
          const stats = v === "demo" ? noteStats(join(process.cwd(), "examples/demo-vault")) : v;
          const raw = rawRead(v === "demo" ? join(process.cwd(), "examples/demo-vault") : v.path);
          rows.push({
            vault: label,
            figure: "first note",
            value: ms(f.firstNote) + early(f),
            baseline: `2 notes ${ms(base.firstNote)}`,
            ratio: `${(f.firstNote / base.firstNote).toFixed(2)}×`,
            target: v === "demo" ? "" : "≤ 1.3×",
          });
          rows.push({
            vault: label,
            figure: "first note, fresh start",
            value: ms(f.freshFirstNote),
            baseline: `2 notes ${ms(base.freshFirstNote)}`,
            ratio: `${(f.freshFirstNote / base.freshFirstNote).toFixed(2)}×`,
            target: v === "demo" ? "" : "≤ 1.3×",
          });
          if (v !== "demo" && f.openedOn !== undefined) {
            const samePath = sameNoteVault(v.path, f.openedOn);
            try {
              const same = await measure(doorName, { label: `${label}'s note, 2 notes`, path: samePath, ...noteStats(samePath) }, RUNS, false);
              rows.push({
                vault: label,
                figure: "first note, same note",
                value: ms(f.firstNote) + early(f),
                baseline: `its note in 2 notes ${ms(same.firstNote)}`,
                ratio: `${(f.firstNote / same.firstNote).toFixed(2)}×`,
                target: "≤ 1.3×",
              });
            } finally {
              rmSync(samePath, { recursive: true, force: true });
            }
          }
          rows.push({
            vault: label,
            figure: "index ready",
            value: ms(f.indexReady),
            baseline: `raw read ${ms(raw)}`,
            ratio: `${(f.indexReady / raw).toFixed(1)}×`,
            target: label === "10k" ? "≤ 2×" : "",
          });
          if (f.reload !== undefined)
            rows.push({
              vault: label,
              figure: "reload, one note changed",
              value: ms(f.reload),
              baseline: `settle ${SETTLE_MS} ms`,
              ratio: `${(f.reload / SETTLE_MS).toFixed(2)}×`,
              target: v === "demo" ? "" : `≤ ${SETTLE_MS + 200} ms`,
            });
          if (f.switcherKey !== undefined)
            rows.push({
              vault: label,
              figure: "quick-switcher key",
              value: ms(f.switcherKey),
              baseline: `2 notes ${ms(base.switcherKey!)}`,
              ratio: `${(f.switcherKey / base.switcherKey!).toFixed(2)}×`,
              target: "≤ 2×",
            });
          if (f.filterKey !== undefined)
            rows.push({
              vault: label,
              figure: "filter key",
              value: ms(f.filterKey),
              baseline: `2 notes ${ms(base.filterKey!)}`,
              ratio: `${(f.filterKey / base.filterKey!).toFixed(2)}×`,
              target: "≤ 2×",
            });
          for (const [figure, value] of [
            ["backend peak memory", f.backendPeak!],
            ["page peak memory", f.pagePeak!],
          ] as const)
            rows.push({
              vault: label,
              figure,
              value: mb(value),
              baseline: `notes ${mb(stats.bytes)}`,
              ratio: `${(value / stats.bytes).toFixed(1)}×`,
              target: big ? "≤ 3×" : "",
            });
          if (f.pageAtRest && base.pageAtRest) {
            const rest = (m: MemorySplit) => m.whole - m.strings - m.scriptHeap - m.arrayBuffers;
            for (const [figure, part] of [
              ["page at rest (private footprint)", (m: MemorySplit) => m.whole],
              ["  of which strings", (m: MemorySplit) => m.strings],
              ["    of them in use", (m: MemorySplit) => m.stringsInUse],
              ["  of which script heap", (m: MemorySplit) => m.scriptHeap],
              ["  of which array buffers", (m: MemorySplit) => m.arrayBuffers],
              ["  of which the rest", rest],
            ] as const)
              rows.push({
                vault: label,
                figure,
                value: mb(part(f.pageAtRest)),
                baseline: `notes ${mb(stats.bytes)}; 2 notes ${mb(part(base.pageAtRest))}`,
                ratio: `${(part(f.pageAtRest) / stats.bytes).toFixed(2)}×`,
                target: "",
              });
          }
          // Each vault's rows as soon as they are known, should a later vault not finish.
          for (const r of rows.filter((row) => row.vault === label))
            progress(`${doorName} ${label}: ${r.figure} ${r.value} (${r.baseline}) ${r.ratio} ${r.target}`.trimEnd());
        }
        printTable(doorName, rows);
      } finally {
        rmSync(twoPath, { recursive: true, force: true });
      }
    });
  }
});
