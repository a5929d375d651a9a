// Hostile notes in the real desktop window (WebKit): the vault opens on its hostile
// default note, and a handful of the worst notes (overlays, deep nesting, pathological
// Markdown, the double-bracket run that is quadratic for WebKit's regular expressions,
// thousands of missing images) leave nothing running, nothing covering the window and the
// workspace working. The browser suite (hostile.e2e.ts) goes through the whole corpus.
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { indexNotes, noteTitle } from "../ui/notes/note_index";
import { openDesktop, type RunningDesktop } from "./lib/desktop";
import { PLAIN_NOTE, writeHostileVault, type HostileVault } from "./lib/hostile_vault";
import { makeSandbox, type Sandbox } from "./lib/sandbox";
import { saveScreenshot } from "./lib/screenshots";
import { waitFor } from "./lib/wait";

let sandbox: Sandbox;
let vault: HostileVault;
let app: RunningDesktop;

const SMOKE = [
  "overlay classes covering the window",
  "style attribute overlay",
  "2,000 nested divs",
  "emphasis run",
  "double-bracket run",
  "2,000 missing image embeds",
  "script element",
];

beforeAll(async () => {
  sandbox = makeSandbox();
  vault = writeHostileVault(sandbox.root);
  app = await openDesktop({ vault: vault.path, sandbox });
  await waitFor("the page to load", async () => (await app.driver.executeScript<string>("return document.readyState")) === "complete");
});

afterAll(async () => {
  await app?.close();
  sandbox?.remove();
});

const state = () =>
  app.driver.executeScript<{ title: string | null; pending: number; plain: boolean; pwned: string | null; covered: string[]; url: string }>(`
    const main = document.querySelector('[data-testid="main-area"]');
    const covered = [[4, 4], [160, innerHeight / 2], [innerWidth / 2, 24], [innerWidth - 4, innerHeight - 4]]
      .filter(([x, y]) => document.elementFromPoint(x, y)?.closest(".prose-orvo, .note-plain"))
      .map(([x, y]) => x + "," + y);
    return {
      title: main?.querySelector("h1")?.textContent ?? null,
      pending: document.querySelectorAll("main .note-pending").length,
      plain: document.querySelector('main [data-testid="note-plain"]') !== null,
      pwned: document.documentElement.getAttribute("data-pwned"),
      covered,
      url: location.href,
    };
  `);

async function shows(expectedTitle: string) {
  let last: unknown;
  try {
    return await waitFor(
      `the note "${expectedTitle}" drawn`,
      async () => {
        const s = await state();
        last = s;
        return s.title === expectedTitle && s.pending === 0 ? s : undefined;
      },
      30_000,
      100,
    );
  } catch (e) {
    throw new Error(`${String(e)}; last seen ${JSON.stringify(last)}`);
  }
}

async function open(relPath: string) {
  const row = `[data-testid="library"] [data-note-path="${relPath}"]`;
  const folder = `[data-testid="library"] [data-folder-path="${relPath.slice(0, relPath.lastIndexOf("/"))}"]`;
  const present = (css: string) => app.driver.executeScript<boolean>("return document.querySelector(arguments[0]) !== null", css);
  // The first note shows before the listing: the tree may not be drawn yet.
  await waitFor("the note or its folder in the tree", async () => (await present(row)) || (await present(folder)), 30_000, 50);
  if (!(await present(row))) await app.driver.findElement(By.css(folder)).click();
  await waitFor(`the row of ${relPath}`, () => present(row), 10_000, 50);
  await app.driver.findElement(By.css(row)).click();
}

describe("hostile notes in the desktop window", () => {
  it("opens on the hostile default note and survives the worst notes", async () => {
    const timings: string[] = [];
    const home = await shows("Home");
    expect(home.plain).toBe(true);
    expect(home.pwned).toBeNull();
    const startUrl = home.url;

    for (const form of SMOKE) {
      const note = vault.notes.find((n) => n.form === form)!;
      const name = note.path.slice(note.path.lastIndexOf("/") + 1, -3);
      const expected = noteTitle(indexNotes([{ rel_path: note.path, abs_path: vault.path + "/" + note.path, name, content: note.content }])[0]);
      const started = Date.now();
      await open(note.path);
      const s = await shows(expected);
      timings.push(`  ${Date.now() - started} ms\t${form}${s.plain ? " (plain text)" : ""}`);
      expect(s.pwned, form).toBeNull();
      expect(s.covered, form).toEqual([]);
      expect(s.url, form).toBe(startUrl);
      if (note.plain) expect(s.plain, form).toBe(true);
      if (form === "overlay classes covering the window") saveScreenshot("desktop-hostile-overlay", Buffer.from(await app.driver.takeScreenshot(), "base64"));
    }

    // The workspace still works: an ordinary note opens and its wiki link leads on.
    await open(PLAIN_NOTE);
    await shows("Ordinary note");
    await app.driver.findElement(By.css('[data-testid="main-area"] .prose-orvo a.wikilink')).click();
    await shows("Home");
    expect(await app.invoke("get_settings")).toBeTruthy();
    const workers = await app.driver.executeScript<number>(
      "return performance.getEntriesByType('resource').filter((e) => e.name.includes('markdown_worker')).length",
    );
    console.log(`Desktop window, time to draw each note (worker script loaded: ${workers > 0}):\n` + timings.join("\n"));
  }, 300_000);
});
