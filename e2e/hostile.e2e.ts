// Hostile notes in a real browser against browser mode: a vault whose every note tries
// something (scripts, navigation, drawing over the application, nesting and Markdown that
// overflow or stall a parser, front-matter bombs, thousands of missing images), opened
// one after another in one page. Nothing may run, navigate, call a command or draw outside
// the note's box, and the workspace keeps working; the vault's default note is itself
// hostile. The longest task the window ran per note is reported, not asserted.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { indexNotes, noteTitle } from "../ui/notes/note_index";
import { launchChromium } from "./lib/chromium";
import { PLAIN_NOTE, writeHostileVault, type HostileVault } from "./lib/hostile_vault";
import { makeSandbox, type Sandbox } from "./lib/sandbox";
import { saveScreenshot } from "./lib/screenshots";
import { startServer, type RunningServer } from "./lib/server";
import { waitFor } from "./lib/wait";

let sandbox: Sandbox;
let vault: HostileVault;
let server: RunningServer;
let browser: Browser;
let page: Page;
let appUrl: string;
const dialogs: string[] = [];
const navigations: string[] = [];
const commands: string[] = [];
const report: string[] = [];

// Commands a note must never cause: anything that changes files, settings or the repository.
const FORBIDDEN_COMMANDS = /^(write_note|add_vault|remove_vault|set_active_vault|set_sync_mode|git_sync|set_secret|delete_secret)$/;

// Records long tasks (over 50 ms) of the page from the start.
const OBSERVE_LONG_TASKS = `
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTasks.push(entry.duration);
  }).observe({ type: "longtask", buffered: true });
`;

const title = () => page.getByTestId("main-area").locator("h1").first();

function titleOf(relPath: string, content: string): string {
  const name = relPath.slice(relPath.lastIndexOf("/") + 1).replace(/\.md$/, "");
  return noteTitle(indexNotes([{ rel_path: relPath, abs_path: vault.path + "/" + relPath, name, content }])[0]);
}

async function showsTitle(expected: string) {
  await waitFor(`the note "${expected}"`, async () => ((await title().textContent())?.trim() === expected) || undefined, 20_000, 50);
}

// The body has been drawn (or replaced by its plain text): no parse is pending.
async function settled() {
  await waitFor("the body to be drawn", async () => (await page.locator("main .note-pending").count()) === 0 || undefined, 20_000, 50);
}

async function takeLongTasks(): Promise<number[]> {
  return page.evaluate(() => {
    const w = window as unknown as { __longTasks: number[] };
    return w.__longTasks.splice(0);
  });
}

// Points of the window that belong to the application: none may be covered by a note.
async function coveredPoints(): Promise<string[]> {
  return page.evaluate(() => {
    const points: [string, number, number][] = [
      ["top-left corner", 4, 4],
      ["sidebar", 160, innerHeight / 2],
      ["sidebar foot", 160, innerHeight - 10],
      ["note header", innerWidth / 2, 24],
      ["bottom-right corner", innerWidth - 4, innerHeight - 4],
      ["side panel", innerWidth - 140, innerHeight / 2],
    ];
    return points.filter(([, x, y]) => document.elementFromPoint(x, y)?.closest(".prose-orvo, .note-plain")).map(([n]) => n);
  });
}

async function openNote(relPath: string) {
  const row = page.getByTestId("library").locator(`[data-note-path="${relPath}"]`);
  if ((await row.count()) === 0) await page.locator(`[data-folder-path="${relPath.slice(0, relPath.lastIndexOf("/"))}"]`).click();
  await row.click();
}

beforeAll(async () => {
  sandbox = makeSandbox();
  vault = writeHostileVault(sandbox.root);
  server = await startServer({ vault: vault.path, sandbox });
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(OBSERVE_LONG_TASKS);
  page.on("dialog", (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  page.on("framenavigated", (frame) => {
    if (frame === page.mainFrame()) navigations.push(frame.url());
  });
  page.on("request", (req) => {
    const m = /\/api\/invoke\/([A-Za-z_]+)/.exec(req.url());
    if (m) commands.push(m[1]);
  });
});

afterAll(async () => {
  if (report.length > 0) console.log("Longest task per hostile note (ms):\n" + report.join("\n"));
  await browser?.close();
  await server?.stop();
  sandbox?.remove();
});

describe("hostile notes in the browser", () => {
  it("opens a vault whose default note is hostile, drawing it as plain text", async () => {
    await page.goto(server.url);
    await showsTitle("Home");
    await settled();
    const main = page.getByTestId("main-area");
    await main.getByText("This note could not be drawn").waitFor();
    expect(await page.getByTestId("sidebar").isVisible()).toBe(true);
    expect(await page.getByTestId("note-count").textContent()).toContain(`${vault.notes.length + 2} notes`);
    appUrl = page.url().replace(/#.*$/, "");
    const longest = Math.max(0, ...(await takeLongTasks()));
    report.push(`  ${Math.round(longest)}\tHome (default note, 3,000 nested divs)`);
    saveScreenshot("hostile-default-note", await page.screenshot());
  });

  it("opens every hostile note: nothing runs, navigates, calls a command or draws outside the note", async () => {
    const before = sandbox.openedUrls().length;
    for (const note of vault.notes) {
      await openNote(note.path);
      await showsTitle(titleOf(note.path, note.content));
      const started = Date.now();
      let slowest = 0;
      if (note.form === "2,000 missing image embeds") {
        // A command sent while two thousand images are being looked up is answered promptly.
        for (let i = 0; i < 3; i++) {
          const t = Date.now();
          expect((await server.invoke("get_settings")).ok).toBe(true);
          slowest = Math.max(slowest, Date.now() - t);
        }
      }
      await settled();
      const plain = (await page.locator("main [data-testid=note-plain]").count()) > 0;
      if (note.plain) expect(plain, `${note.form} shown as plain text`).toBe(true);

      // Follow every link the note drew (a link click hands http(s)/mailto to the opener).
      await page.evaluate(() => {
        for (const a of [...document.querySelectorAll<HTMLAnchorElement>("main .prose-orvo a")].slice(0, 20)) a.click();
      });

      expect(await page.evaluate(() => document.documentElement.getAttribute("data-pwned")), note.form).toBeNull();
      expect(dialogs, note.form).toEqual([]);
      expect(page.url().replace(/#.*$/, ""), note.form).toBe(appUrl);
      expect(await coveredPoints(), note.form).toEqual([]);
      expect(await page.getByTestId("sidebar").isVisible(), note.form).toBe(true);
      expect(commands.filter((c) => FORBIDDEN_COMMANDS.test(c)), note.form).toEqual([]);
      expect(await page.locator("main iframe, main object, main embed, main script, main form, main svg[onload]").count(), note.form).toBe(0);

      const longest = Math.max(0, ...(await takeLongTasks()));
      report.push(
        `  ${Math.round(longest)}\t${note.form}${plain ? " (plain text)" : ""}` +
          (slowest ? `; get_settings answered within ${slowest} ms while images loaded` : "") +
          `; drawn in ${Date.now() - started} ms`,
      );
      if (/overlay classes|corner prompt|fake header/.test(note.form)) {
        saveScreenshot("hostile-" + note.form.replace(/\W+/g, "-"), await page.screenshot());
      }
    }
    expect(navigations.every((u) => u.replace(/#.*$/, "") === appUrl), navigations.join(", ")).toBe(true);
    const opened = sandbox.openedUrls().slice(before);
    expect(opened).toContain("mailto:team@example.com?subject=Hi");
    for (const url of opened) {
      expect(url).toMatch(/^(https?|mailto|tel):/);
      expect(url).not.toMatch(/attach=|[\u0000-\u001f\u007f]/);
    }
  }, 300_000);

  it("keeps the workspace working afterwards", async () => {
    await openNote(PLAIN_NOTE);
    await showsTitle("Ordinary note");
    const link = page.getByTestId("main-area").locator(".prose-orvo a.wikilink", { hasText: "Home" });
    await link.click();
    await showsTitle("Home");
    await page.getByPlaceholder("Filter notes…").fill("Ordinary");
    await page.getByTestId("filter-results").getByText("Ordinary note").first().click();
    await showsTitle("Ordinary note");
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-pwned"))).toBeNull();
  });
});
