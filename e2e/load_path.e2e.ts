// How a vault loads and follows the disk, in a real browser against browser mode (and
// one run of the desktop window): the first note shows from the listing while the full
// note list is held back, a wiki-link click and a quick-switcher choice in that state
// open the right notes, and after the index is ready changes on disk are read note by
// note (a rename, a deletion, a new note, a changed link updating backlinks), while a
// burst of changes loads the whole list again.
import { mkdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page, Route } from "playwright-core";
import { FULL_RELOAD_ABOVE } from "../ui/notes/vault_index";
import { launchChromium } from "./lib/chromium";
import { openDesktop, type RunningDesktop } from "./lib/desktop";
import { makeSandbox, type Sandbox } from "./lib/sandbox";
import { startServer, type RunningServer } from "./lib/server";
import { waitFor } from "./lib/wait";

let sandbox: Sandbox;
let server: RunningServer;
let browser: Browser;
let page: Page;
let vaultPath: string;
/** Requests the page made, as "METHOD path". */
const requests: string[] = [];

const main = () => page.getByTestId("main-area");
const title = () => main().locator("h1").first();
const indexState = () => page.getByTestId("workspace").getAttribute("data-index-state");

async function until(what: string, probe: () => Promise<boolean>, timeoutMs = 10_000) {
  await waitFor(what, async () => (await probe()) || undefined, timeoutMs, 50);
}

async function titleIs(expected: string) {
  await until(`the note "${expected}"`, async () => (await title().count()) > 0 && (await title().textContent())?.trim() === expected);
}

async function noteCountIs(n: number, timeoutMs = 10_000) {
  await until(`${n} notes`, async () => (await page.getByTestId("note-count").textContent())?.trim() === `${n} notes`, timeoutMs);
}

async function backlinkNames(): Promise<string[]> {
  const section = main().locator("section", { hasText: /^Linked from/ });
  if ((await section.count()) === 0) return [];
  return (await section.locator("button span.font-semibold").allTextContents()).map((t) => t.trim());
}

async function marks(name: string): Promise<number> {
  return page.evaluate((n) => performance.getEntriesByName(n, "mark").length, name);
}

async function listedCount(): Promise<number> {
  return ((await server.invoke("list_notes", { vaultPath })).value as unknown[]).length;
}

function write(rel: string, text: string) {
  mkdirSync(dirname(join(vaultPath, rel)), { recursive: true });
  writeFileSync(join(vaultPath, rel), text);
}

beforeAll(async () => {
  sandbox = makeSandbox();
  vaultPath = sandbox.copyVault();
  server = await startServer({ vault: vaultPath, sandbox });
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on("request", (r) => requests.push(`${r.method()} ${new URL(r.url()).pathname}`));
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
  sandbox?.remove();
});

// With the full list held back: the first note, a wiki link, a switcher choice and a
// view. The listing is held back too until the first note shows.
async function partialState(releaseListing: () => void) {
  await page.goto(server.url);
  await titleIs("Orvo Business Map");
  expect((await page.getByTestId("note-count").textContent())?.trim()).toBe("");
  releaseListing();
  expect(await indexState()).toBe("loading");
  await page.getByTestId("index-pending").waitFor();
  expect(await marks("oq:first-note")).toBe(1);
  expect(await marks("oq:index-ready")).toBe(0);
  // The tree and the count come from the listing.
  await noteCountIs(await listedCount());

  // A wiki link resolves by name and path, which the listing has: it opens its note.
  await main().locator("a.wikilink", { hasText: "Vision and Mission" }).first().click();
  await titleIs("Vision & Mission");
  expect(await main().locator(".prose-orvo").textContent()).toContain("This is the page we come back to");

  // A quick-switcher choice opens the chosen note, read on its own.
  await page.keyboard.press("Control+K");
  await page.getByPlaceholder("Jump to a note…").fill("pricing");
  await page.keyboard.press("Enter");
  await titleIs("Pricing");
  expect(await main().locator(".prose-orvo").textContent()).toContain("Prices valid for proposals from 1 December 2026.");

  // A view waits for the index rather than showing an empty vault.
  await page.getByTestId("sidebar").getByRole("button", { name: /Tags/ }).click();
  await page.getByTestId("view-pending").waitFor();
  expect(await indexState()).toBe("loading");
}

describe("loading a vault in browser mode", () => {
  it("shows the first note and opens links and switcher choices before the index is ready", async () => {
    // The full note list is held back until the checks of the partial state are done.
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    await page.route("**/api/notes", async (route: Route) => {
      await held;
      await route.continue();
    });
    let releaseListing!: () => void;
    const listingHeld = new Promise<void>((r) => (releaseListing = r));
    await page.route("**/api/listing", async (route: Route) => {
      await listingHeld;
      await route.continue();
    });
    try {
      await partialState(releaseListing);
    } finally {
      releaseListing();
      release();
    }
    await page.unroute("**/api/listing");
    await until("the index", async () => (await indexState()) === "ready");
    await page.getByTestId("index-pending").waitFor({ state: "detached" });
    // The view that waited for the index shows, once its own code is in too.
    await page.getByTestId("tag-cloud").waitFor();
    expect(await page.getByTestId("view-pending").count()).toBe(0);
    expect(await marks("oq:index-ready")).toBe(1);
    // The list was fetched and indexed by the index worker, not on the window's thread.
    expect(await marks("oq:index-worker")).toBe(1);
    await page.unroute("**/api/notes");
    expect(requests.filter((r) => r === "POST /api/notes")).toHaveLength(1);
  });

  it("reads only what changed after a rename, a deletion, a new note and a changed link", async () => {
    await page.keyboard.press("Control+K");
    await page.getByPlaceholder("Jump to a note…").fill("pricing");
    await page.keyboard.press("Enter");
    await titleIs("Pricing");
    const count = await listedCount();
    const fullLoads = () => requests.filter((r) => r === "POST /api/notes").length;
    const before = fullLoads();
    const listings = () => requests.filter((r) => r === "POST /api/listing").length;
    const listedBefore = listings();
    let reloads = await marks("oq:reload-done");
    const reloaded = async () => {
      await until("a reload", async () => (await marks("oq:reload-done")) > reloads);
      reloads = await marks("oq:reload-done");
    };

    // A new note linking to the open one shows among its backlinks.
    write("30 Sales/Deal Desk.md", "# Deal Desk\n\nQuotes follow [[Pricing]].\n");
    await reloaded();
    await until("the new backlink", async () => (await backlinkNames()).includes("Deal Desk"));
    await noteCountIs(count + 1);

    // Its link changed to another note: the backlink goes.
    write("30 Sales/Deal Desk.md", "# Deal Desk\n\nQuotes follow [[Home]].\n");
    await until("the backlink to go", async () => !(await backlinkNames()).includes("Deal Desk"));

    // A rename of a linking note: the backlink follows the new name.
    write("30 Sales/Deal Desk.md", "# Deal Desk\n\nQuotes follow [[Pricing]].\n");
    await until("the backlink again", async () => (await backlinkNames()).includes("Deal Desk"));
    renameSync(join(vaultPath, "30 Sales/Deal Desk.md"), join(vaultPath, "30 Sales/Quote Desk.md"));
    await until("the renamed backlink", async () => {
      const names = await backlinkNames();
      return names.includes("Quote Desk") && !names.includes("Deal Desk");
    });
    await noteCountIs(count + 1);

    // A deletion: gone from the count and the backlinks.
    rmSync(join(vaultPath, "30 Sales/Quote Desk.md"));
    await until("the deleted backlink to go", async () => !(await backlinkNames()).includes("Quote Desk"));
    await noteCountIs(count);
    expect(fullLoads()).toBe(before);
    expect(requests.some((r) => r === "POST /api/listing")).toBe(true);
    // Each reload asked the watch what changed instead of listing the whole vault.
    expect(listings()).toBe(listedBefore);
    expect(requests.filter((r) => r === "POST /api/invoke/vault_changes").length).toBeGreaterThanOrEqual(4);
  });

  it("loads the whole list again after a burst of changes", async () => {
    const fullLoads = () => requests.filter((r) => r === "POST /api/notes").length;
    const before = fullLoads();
    const count = await listedCount();
    const burst = FULL_RELOAD_ABOVE + 20;
    for (let i = 0; i < burst; i++) write(`90 Pulled/Pulled ${i}.md`, `# Pulled ${i}\n\nSee [[Pricing]].\n`);
    await noteCountIs(count + burst, 20_000);
    await until("a full load", async () => fullLoads() > before);
    await until("the burst's backlinks", async () => (await backlinkNames()).length >= burst);
    expect(await indexState()).toBe("ready");
  });
});

describe("loading a large vault", () => {
  it("loads it in parts side by side and joins them in load order", async () => {
    // Two notes of one name at either end of the load order: a link names the later.
    write("00 Early/Dup.md", "# Dup\n\nthe early one\n");
    write("zz Late/Dup.md", "# Dup\n\nthe late one\n");
    write("Linker.md", "# Linker\n\nSee [[Dup]].\n");
    // Linked from both ends of the load order, by notes whose names sort the other way round.
    write("50 Many/Hub Target.md", "# Hub Target\n");
    write("00 Early/Zebra.md", "# Zebra\n\n[[Hub Target]] and [[hub target|again]]\n");
    write("zz Late/Aardvark.md", "# Aardvark\n\n[[50 Many/Hub Target]]\n");
    // The backend cuts lists of 2,000 notes or more into parts.
    for (let i = 0; i < 2000; i++) write(`50 Many/Many ${String(i).padStart(4, "0")}.md`, `# Many ${i}\n`);
    const parts = () => requests.filter((r) => r === "POST /api/notes").length;
    const bodies: string[] = [];
    const seen = (r: { url(): string; postData(): string | null }) => {
      if (new URL(r.url()).pathname === "/api/notes") bodies.push(r.postData() ?? "");
    };
    page.on("request", seen);
    const before = parts();
    await page.reload();
    await until("the index", async () => (await indexState()) === "ready", 60_000);
    page.off("request", seen);
    expect(parts() - before).toBeGreaterThanOrEqual(2);
    expect(bodies.some((b) => JSON.parse(b).before !== undefined)).toBe(true);
    await noteCountIs(await listedCount());

    await page.keyboard.press("Control+K");
    await page.getByPlaceholder("Jump to a note…").fill("Linker");
    await page.keyboard.press("Enter");
    await titleIs("Linker");
    await main().locator("a.wikilink", { hasText: "Dup" }).first().click();
    await titleIs("Dup");
    expect(await main().locator(".prose-orvo").textContent()).toContain("the late one");
    expect(await backlinkNames()).toEqual(["Linker"]);

    // The parts' backlinks are joined in name order, each linking note once.
    await page.keyboard.press("Control+K");
    await page.getByPlaceholder("Jump to a note…").fill("Hub Target");
    await page.keyboard.press("Enter");
    await titleIs("Hub Target");
    expect(await backlinkNames()).toEqual(["Aardvark", "Zebra"]);
  });
});

describe("the desktop window", () => {
  let desktop: RunningDesktop | undefined;
  afterAll(async () => {
    await desktop?.close();
  });

  it("streams the note list from the app scheme, to the page's bridge only", async () => {
    desktop = await openDesktop();
    const { driver } = desktop;
    const state = () => driver.executeScript<string | null>(
      "return document.querySelector('[data-testid=workspace]')?.getAttribute('data-index-state') ?? null",
    );
    await waitFor("the index in the window", async () => ((await state()) === "ready") || undefined, 30_000, 100);
    const count = (await desktop.invoke<unknown[]>("list_notes", { vaultPath: desktop.vaultPath })).length;
    const shown = await driver.executeScript<string>("return document.querySelector('[data-testid=note-count]').textContent");
    expect(shown.trim()).toBe(`${count} notes`);
    const measured = await driver.executeScript<number[]>(
      "return ['oq:first-note', 'oq:index-ready', 'oq:index-worker'].map((n) => performance.getEntriesByName(n).length)",
    );
    // The index worker loads from the app scheme and fetches the list there too.
    expect(measured).toEqual([1, 1, 1]);
    // The routes answer the page's token with the list and the listing, streamed; without it, nothing.
    const probe = await driver.executeAsyncScript<{ withToken: string; without: number; packed: string }[]>(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const token = JSON.parse(await window.webkit.messageHandlers.oqShell.postMessage({ service: "stream_token", args: {} }));
        const body = JSON.stringify({ vaultPath: ${JSON.stringify(desktop.vaultPath)} });
        const out = [];
        for (const route of ["notes", "listing"]) {
          const post = (headers) => fetch("app://main/api/" + route, { method: "POST", headers: { "Content-Type": "application/json", ...headers }, body });
          const ok = await post({ "X-Oq-Token": token });
          const lines = (await ok.text()).trim().split("\\n");
          const refused = await post({});
          // Asked to, the backend packs the answer, and says so.
          const asked = await post({ "X-Oq-Token": token, "X-Oq-Packing": "deflate-raw" });
          const unpacked = await new Response(asked.body.pipeThrough(new DecompressionStream("deflate-raw"))).text();
          const packed = asked.headers.get("X-Oq-Packing") + " " + unpacked.trim().split("\\n").pop();
          out.push({ withToken: lines.pop(), first: route === "listing" ? Object.keys(JSON.parse(lines[0])).sort().join() : "", without: refused.status, packed });
        }
        done(out);
      })().catch((e) => done([{ withToken: String(e), without: 0 }]));
    `);
    const end = JSON.stringify({ end: count });
    expect(probe).toEqual([
      { withToken: end, first: "", without: 403, packed: `deflate-raw ${end}` },
      { withToken: end, first: "abs_path,name,rel_path,size,stamp", without: 403, packed: `deflate-raw ${end}` },
    ]);
  });
});
