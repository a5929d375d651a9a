// The load path in browser mode over one vault, in Chromium: the first note's body
// drawn, the index ready (its backlinks drawn), and a change on disk to the open note
// drawn. Each figure is the median of RUNS runs; with a baseline binary the same figures
// are measured for it in the same run, interleaved, and the ratio is printed.
//   node bench/load_path.mjs VAULT RUNS BIN [BASE_BIN]
import { spawn } from "node:child_process";
import { appendFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const [vault, runsText, bin, baseBin] = process.argv.slice(2);
const runs = Number(runsText);

// Records, against the page's clock, when the body first shows, when backlinks first
// show, and when a given word shows in the body.
const observe = () => {
  const times = {};
  window.__oqTimes = times;
  const look = () => {
    const body = document.querySelector("[data-testid=main-area] .prose-orvo");
    const now = performance.now();
    if (body && body.textContent.trim() !== "" && times.first === undefined) times.first = now;
    if (times.backlinks === undefined && [...document.querySelectorAll("[data-testid=main-area] h3")].some((h) => h.textContent.startsWith("Linked from")))
      times.backlinks = now;
    if (window.__oqWant && body && body.textContent.includes(window.__oqWant) && times.want === undefined) times.want = now;
  };
  new MutationObserver(look).observe(document, { childList: true, subtree: true, characterData: true });
  // Long tasks on the window's thread, for the reload's split (BENCH_SPLIT=1).
  window.__oqLong = [];
  try {
    new PerformanceObserver((l) => window.__oqLong.push(...l.getEntries().map((e) => [e.startTime, e.duration]))).observe({ type: "longtask", buffered: true });
  } catch {}
};

async function startServer(binary) {
  const home = mkdtempSync(join(tmpdir(), "oq-bench-"));
  const child = spawn(binary, ["--serve", "--port", "0", "--vault", vault], {
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_DATA_HOME: join(home, ".local/share") },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  for (let i = 0; i < 200 && !/#token=/.test(out); i++) await new Promise((r) => setTimeout(r, 50));
  const url = /http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]+/.exec(out)[0];
  return { url, stop: () => { child.kill(); rmSync(home, { recursive: true, force: true }); } };
}

async function waitTimes(page, key, timeoutMs = 120_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const t = await page.evaluate((k) => window.__oqTimes?.[k], key);
    if (t !== undefined) return t;
    if (Date.now() > end) throw new Error("timed out waiting for " + key);
    await new Promise((r) => setTimeout(r, 20));
  }
}

async function once(browser, binary, round) {
  const server = await startServer(binary);
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(observe);
  // BENCH_NO_WORKER=1: the index is built on the window's thread, for comparison.
  if (process.env.BENCH_NO_WORKER === "1") await page.addInitScript(() => { delete window.Worker; });
  try {
    await page.goto(server.url);
    const first = await waitTimes(page, "first");
    const backlinks = await waitTimes(page, "backlinks");
    // Settle, then change the open note on disk.
    await new Promise((r) => setTimeout(r, 1500));
    const word = `zqxreload${round}x${Date.now()}`;
    await page.evaluate((w) => (window.__oqWant = w), word);
    const before = await page.evaluate(() => performance.now());
    appendFileSync(join(vault, "Home.md"), `\n\n${word}\n`);
    const shown = await waitTimes(page, "want");
    if (process.env.BENCH_SPLIT === "1") {
      // Where the reload's time went: requests sent after the write, and long tasks.
      const split = await page.evaluate((t0) => ({
        requests: performance.getEntriesByType("resource").filter((e) => e.startTime >= t0)
          .map((e) => `${e.name.replace(/^.*\/api\//, "")} at +${(e.startTime - t0).toFixed(0)} took ${e.duration.toFixed(0)}`),
        long: window.__oqLong.filter(([s]) => s >= t0).map(([s, d]) => `long task at +${(s - t0).toFixed(0)} for ${d.toFixed(0)}`),
      }), before);
      console.log(`  [${binary === baseBin ? "base" : "new"} run ${round}] shown at +${(shown - before).toFixed(0)} ms`);
      for (const line of [...split.requests, ...split.long]) console.log("    " + line);
    }
    return { first, index: backlinks, reload: shown - before };
  } finally {
    await page.close();
    server.stop();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu"], headless: true });
const results = { new: [], base: [] };
for (let r = 0; r < runs; r++) {
  if (baseBin) results.base.push(await once(browser, baseBin, r));
  results.new.push(await once(browser, bin, r));
}
await browser.close();
for (const key of ["first", "index", "reload"]) {
  const now = median(results.new.map((x) => x[key]));
  const label = { first: "first note drawn", index: "index ready (backlinks drawn)", reload: "reload after one change" }[key];
  if (baseBin) {
    const base = median(results.base.map((x) => x[key]));
    console.log(`${label.padEnd(32)} ${now.toFixed(0).padStart(6)} ms   baseline ${base.toFixed(0).padStart(6)} ms   ratio ${(now / base).toFixed(2)}`);
  } else {
    console.log(`${label.padEnd(32)} ${now.toFixed(0).padStart(6)} ms`);
  }
}
