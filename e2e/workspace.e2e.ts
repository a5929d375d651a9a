// The workspace as a new user meets it, in a real browser against browser mode: the
// welcome screen, connecting the demo vault through the folder prompt, reading,
// favourites and recents across a reload, the quick switcher, the filter, editing with
// wiki-link completion, changes written by another program, the guided tour, and
// removing a vault. Screenshots of the main screens land in build/screenshots/.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Locator, Page } from "playwright-core";
import { PNG } from "pngjs";
import { indexNotes, noteTitle } from "../ui/notes/note_index";
import { searchNotes } from "../ui/notes/search";
import type { Note } from "../ui/bridge/types";
import { launchChromium } from "./lib/chromium";
import { makeSandbox, markdownFiles, type Sandbox } from "./lib/sandbox";
import { saveScreenshot } from "./lib/screenshots";
import { startServer, type RunningServer } from "./lib/server";
import { sleep, waitFor } from "./lib/wait";

let sandbox: Sandbox;
let server: RunningServer;
let browser: Browser;
let page: Page;
let vaultPath: string;
let loadOrder: Note[];

async function shot(name: string) {
  saveScreenshot("workspace-" + name, await page.screenshot());
}

const main = () => page.getByTestId("main-area");
const sidebar = () => page.getByTestId("sidebar");
const title = () => main().locator("h1").first();
const noteCount = () => page.getByTestId("note-count");

async function textOf(loc: Locator): Promise<string> {
  return ((await loc.textContent()) ?? "").trim();
}

async function until(what: string, probe: () => Promise<boolean>, timeoutMs = 10_000) {
  await waitFor(what, async () => (await probe()) || undefined, timeoutMs, 100);
}

async function titleIs(expected: string) {
  await until(`the note "${expected}"`, async () => (await title().count()) > 0 && (await textOf(title())) === expected);
}

async function countIs(n: number, timeoutMs = 10_000) {
  await until(`${n} notes`, async () => (await textOf(noteCount())) === `${n} notes`, timeoutMs);
}

function titleOf(relPath: string): string {
  const n = loadOrder.find((x) => x.rel_path === relPath)!;
  return noteTitle(indexNotes([n])[0]);
}

async function sectionNames(testId: string): Promise<string[]> {
  const section = sidebar().getByTestId(testId);
  if ((await section.count()) === 0) return [];
  return (await section.locator("button").allTextContents()).map((t) => t.trim());
}

async function pickInPrompt(path: string) {
  const input = page.getByTestId("folder-prompt-input");
  await input.waitFor();
  await input.fill(path);
  await page.getByTestId("folder-prompt-ok").click();
}

beforeAll(async () => {
  sandbox = makeSandbox();
  vaultPath = sandbox.copyVault();
  server = await startServer({ vault: false, sandbox });
  const reply = await server.invoke("load_vault", { vaultPath });
  loadOrder = reply.value as Note[];
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
  sandbox?.remove();
});

describe("workspace in the browser", () => {
  it("welcomes a new user and connects the folder they choose", async () => {
    await page.goto(server.url);
    await page.getByText("Welcome to Orvo Quirn").waitFor();
    expect(await textOf(page.getByTestId("welcome-screen"))).toContain(
      "Point Quirn at your Quirn folder (the one with 00 Home, 10 Strategy, …) — your synced OneDrive copy or a Git clone.",
    );
    await shot("welcome");

    await page.getByRole("button", { name: "Select Quirn Folder" }).click();
    await page.getByTestId("folder-prompt").waitFor();
    expect(await textOf(page.getByTestId("folder-prompt"))).toContain("Select a Quirn folder (OneDrive or a Git clone)");
    await page.getByTestId("folder-prompt-input").fill(vaultPath + "/");
    await shot("folder-prompt");
    await page.getByTestId("folder-prompt-ok").click();

    const notice = page.getByTestId("vault-notice");
    await notice.waitFor();
    expect(await textOf(notice)).toContain("Vault connected");
    expect(await textOf(notice)).toContain("Your Quirn is live — every note is now searchable.");
    const shownAt = Date.now();

    // The vault opens on its business map; every Markdown file is listed.
    await titleIs(titleOf("00 Home/Orvo Business Map.md"));
    await countIs(markdownFiles(vaultPath).length);
    const settings = (await server.invoke("get_settings")).value as { vaults: { name: string; path: string }[] };
    expect(settings.vaults).toEqual([{ name: "vault", path: vaultPath + "/" }]);
    await shot("workspace");

    // The notice stays a few seconds, then leaves by itself.
    await sleep(Math.max(0, 3000 - (Date.now() - shownAt)));
    expect(await notice.count()).toBe(1);
    await until("the notice to leave", async () => (await notice.count()) === 0, 10_000);
  });

  it("navigates the folder tree", async () => {
    const folder = (p: string) => sidebar().locator(`[data-folder-path="${p}"]`);
    const row = (p: string) => sidebar().getByTestId("library").locator(`[data-note-path="${p}"]`);
    // The open note's folder opened by itself.
    expect(await row("00 Home/Orvo Business Map.md").getAttribute("aria-current")).toBe("page");

    await folder("20 People").click();
    await folder("20 People/Team").click();
    await row("20 People/Team/Kofi Mensah.md").click();
    await titleIs(titleOf("20 People/Team/Kofi Mensah.md"));
    expect(await row("20 People/Team/Kofi Mensah.md").getAttribute("aria-current")).toBe("page");

    // A folder click closes the folder without opening a folder view.
    await folder("20 People").click();
    expect(await row("20 People/Team/Kofi Mensah.md").count()).toBe(0);
    await titleIs(titleOf("20 People/Team/Kofi Mensah.md"));
  });

  it("keeps favourites and recents across a reload", async () => {
    await main().getByRole("button", { name: "Add favorite" }).click();
    await main().getByRole("button", { name: "Remove favorite" }).waitFor();
    expect(await sectionNames("favorites")).toEqual(["Kofi Mensah"]);
    expect(await sectionNames("recents")).toEqual(["Kofi Mensah", "Orvo Business Map"]);

    await page.reload();
    await titleIs(titleOf("00 Home/Orvo Business Map.md"));
    // The sidebar's lists fill in from the vault's listing, which follows the first note.
    await until("the favourites", async () => (await sectionNames("favorites")).length > 0);
    expect(await sectionNames("favorites")).toEqual(["Kofi Mensah"]);
    expect(await sectionNames("recents")).toEqual(["Orvo Business Map", "Kofi Mensah"]);
  });

  it("jumps to notes with Control-K, the arrow keys and Enter", async () => {
    // Works while a text field has the focus; twice closes it again.
    await sidebar().getByPlaceholder("Filter notes…").focus();
    await page.keyboard.press("Control+K");
    const field = page.getByPlaceholder("Jump to a note…");
    await field.waitFor();
    await page.keyboard.press("Control+K");
    await until("the switcher to close", async () => (await field.count()) === 0);

    // The note's header bar is frosted; under the switcher's tint its frosting is dropped
    // (the tint hides it) and comes back once the switcher closes.
    const headerFilter = () =>
      main()
        .locator(".backdrop-blur")
        .first()
        .evaluate((el) => getComputedStyle(el).backdropFilter);
    expect(await headerFilter()).toMatch(/^blur\(/);
    await page.keyboard.press("Control+k");
    await field.waitFor();
    expect(await field.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await headerFilter()).toBe("none");
    // The backdrop says how it is drawn, and is drawn that way: tint and blur, or tint alone.
    const backdrop = page.getByTestId("quick-switcher");
    const [kind, filter, tint] = await backdrop.evaluate((el) => [
      el.getAttribute("data-backdrop"),
      getComputedStyle(el).backdropFilter,
      getComputedStyle(el).backgroundColor,
    ]);
    expect(tint).not.toBe("rgba(0, 0, 0, 0)");
    expect(kind === "blur" ? /^blur\(/.test(filter) : filter === "none").toBe(true);
    // Under it, the note's properties card has its soft shadow where a graphics processor
    // draws the page, and a crisp edge where software would blur it again on every key.
    const card = main().locator('section[aria-label="Properties"]').first();
    await until("the page to know how it is drawn", () => page.evaluate(() => document.documentElement.dataset.paint !== undefined));
    const [paint, shadow] = await card.evaluate((el) => [document.documentElement.dataset.paint, getComputedStyle(el).boxShadow]);
    expect([paint, shadow.split(/, (?=rgba?\()/).pop()]).toEqual(
      paint === "software" ? ["software", "rgba(0, 0, 0, 0.08) 0px 1px 0px 0px"] : ["gpu", "rgba(0, 0, 0, 0.1) 0px 1px 2px -1px"],
    );
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await shot("switcher");
    await page.keyboard.press("Enter");
    await until("the switcher to close", async () => (await field.count()) === 0);
    await titleIs(titleOf(loadOrder[2].rel_path));
    expect(await headerFilter()).toMatch(/^blur\(/);

    await page.keyboard.press("Control+K");
    await field.fill("weekly score");
    await page.keyboard.press("ArrowUp"); // stays on the first row
    await page.keyboard.press("Enter");
    const hits = searchNotes(indexNotes(loadOrder), "weekly score");
    await titleIs(noteTitle(hits[0].note));
  });

  it("draws the switcher card's shadow from a picture that looks as its box-shadow does", async () => {
    // A blank query lists enough notes for the card to take the picture.
    await page.keyboard.press("Control+K");
    await page.locator('[data-shadow="sliced"]').waitFor();
    const card = page.getByTestId("quick-switcher-card");
    const b = (await card.boundingBox())!;
    // The card and all around it that the shadow reaches.
    const clip = { x: b.x - 70, y: b.y - 45, width: b.width + 140, height: b.height + 140 };
    const pixels = async () => PNG.sync.read(await page.screenshot({ clip })).data;
    const most = (a: Buffer, z: Buffer) => a.reduce((m, v, i) => Math.max(m, Math.abs(v - z[i])), 0);
    const picture = await pixels();
    await card.evaluate((el) => {
      el.parentElement!.classList.remove("sliced-shadow-2xl");
      el.classList.add("shadow-2xl");
    });
    const boxShadow = await pixels();
    await card.evaluate((el) => el.classList.remove("shadow-2xl"));
    const none = await pixels();
    expect(most(picture, boxShadow)).toBeLessThanOrEqual(4);
    expect(most(boxShadow, none)).toBeGreaterThan(16);
    await page.keyboard.press("Escape");
    await page.getByTestId("quick-switcher").waitFor({ state: "detached" });
  });

  it("filters the sidebar with a result count", async () => {
    const filter = sidebar().getByPlaceholder("Filter notes…");
    await filter.fill("playbook");
    const expected = searchNotes(indexNotes(loadOrder), "playbook");
    const results = sidebar().getByTestId("filter-results");
    await results.waitFor();
    const count = expected.length === 1 ? "1 result" : `${expected.length} results`;
    expect((await textOf(results)).startsWith(count)).toBe(true);
    expect((await results.locator("button").allTextContents()).map((t) => t.trim())).toEqual(
      expected.map((h) => h.note.name),
    );
    await shot("filter");

    await results.locator("button").first().click();
    await titleIs(noteTitle(expected[0].note));
    expect(await filter.inputValue()).toBe("playbook");

    await sidebar().getByRole("button", { name: "Clear filter" }).click();
    expect(await filter.inputValue()).toBe("");
    await sidebar().getByTestId("library").waitFor();
  });

  it("edits a note with wiki-link completion and saves it with Control-S", async () => {
    const rel = "30 Sales/Pricing.md";
    const file = join(vaultPath, rel);
    const before = readFileSync(file, "utf8");
    await page.keyboard.press("Control+K");
    await page.getByPlaceholder("Jump to a note…").fill("pricing");
    await page.keyboard.press("Enter");
    await titleIs(titleOf(rel));

    await main().getByRole("button", { name: "Edit" }).click();
    const editor = main().locator(".cm-content");
    await editor.waitFor();
    await editor.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("See [[pipeline rev");
    const option = page.getByRole("option", { name: "Pipeline Review", exact: true });
    await option.waitFor();
    await shot("editor-completion");
    await option.click();
    await until("the completion to close", async () => (await page.locator(".cm-tooltip-autocomplete").count()) === 0);
    expect(await textOf(main())).toContain("• unsaved");

    await page.keyboard.press("Control+s");
    await until("the editor to close", async () => (await main().locator(".cm-content").count()) === 0);
    const expected = before + "See [[Pipeline Review]]";
    expect(readFileSync(file, "utf8")).toBe(expected);
    // The page shows the saved text with its link resolved.
    const link = main().locator("a.wikilink", { hasText: "Pipeline Review" });
    await link.last().waitFor();
    expect(await link.last().getAttribute("title")).toBe("30 Sales/Pipeline Review.md");
  });

  it("shows notes written by another program, but not while the editor is open", async () => {
    const n = markdownFiles(vaultPath).length;
    await countIs(n);
    const row = (p: string) => sidebar().getByTestId("library").locator(`[data-note-path="${p}"]`);

    writeFileSync(join(vaultPath, "00 Home/Fresh From Disk.md"), "# Fresh\n");
    await countIs(n + 1);
    await row("00 Home/Fresh From Disk.md").waitFor();

    await main().getByRole("button", { name: "Edit" }).click();
    await main().locator(".cm-content").waitFor();
    writeFileSync(join(vaultPath, "00 Home/Written While Editing.md"), "# While\n");
    await sleep(2500);
    expect(await textOf(noteCount())).toBe(`${n + 1} notes`);

    await main().getByRole("button", { name: "Cancel" }).click();
    await until("the editor to close", async () => (await main().locator(".cm-content").count()) === 0);
    // Opening and closing the editor again and again keeps the live reload working.
    for (let i = 0; i < 14; i++) {
      await main().getByRole("button", { name: "Edit" }).click();
      await main().locator(".cm-content").waitFor();
      await main().getByRole("button", { name: "Cancel" }).click();
      await main().locator(".cm-content").waitFor({ state: "detached" });
    }
    writeFileSync(join(vaultPath, "00 Home/After Cancel.md"), "# After\n");
    await countIs(n + 3);
    await row("00 Home/Written While Editing.md").waitFor();
  });

  it("runs the guided tour over its three controls", async () => {
    await sidebar().getByRole("button", { name: "Show me around" }).click();
    const card = page.getByRole("dialog", { name: "Show me around" });
    const steps = [
      ["vault", "Your vaults live here"],
      ["search", "Find any note, fast"],
      ["nav-chat", "Ask, don't scroll"],
    ] as const;
    for (const [i, [target, heading]] of steps.entries()) {
      await until(`step ${i + 1}`, async () => (await textOf(card.locator("h2"))) === heading);
      const box = (await page.locator(`[data-tour-id="${target}"]`).boundingBox())!;
      const frame = page.locator("[data-amp-tour-frame]");
      // The spotlight settles on the target grown by 8 pixels on each side.
      await until(`the spotlight on ${target}`, async () => {
        const f = await frame.boundingBox();
        return (
          f !== null &&
          Math.abs(f.x - (box.x - 8)) <= 1.5 &&
          Math.abs(f.y - (box.y - 8)) <= 1.5 &&
          Math.abs(f.width - (box.width + 16)) <= 1.5 &&
          Math.abs(f.height - (box.height + 16)) <= 1.5
        );
      });
      await shot(`tour-${i + 1}`);
      await card.getByRole("button", { name: i === steps.length - 1 ? "Done" : "Next" }).click();
    }
    await until("the tour to close", async () => (await card.count()) === 0);
  });

  it("adds a second vault and removes it again", async () => {
    const second = join(sandbox.root, "Second Vault");
    mkdirSync(join(second, "Notes"), { recursive: true });
    writeFileSync(join(second, "Start.md"), "# Start\n");
    writeFileSync(join(second, "Notes/Other.md"), "# Other\n");

    const picker = sidebar().getByTestId("vault-picker");
    await picker.getByRole("button").first().click();
    await page.getByRole("button", { name: "Add folder…" }).click();
    await pickInPrompt(second);
    // Neither a business map nor Home: the first note in load order.
    await titleIs("Other");
    await countIs(2);

    await picker.getByRole("button").first().click();
    const rows = page.getByTestId("vault-option");
    // The first vault was chosen with a trailing slash: its folder is still named.
    expect((await rows.allTextContents()).map((t) => t.trim())).toEqual([
      "vaultLocal / OneDrive · vault",
      "Second VaultLocal / OneDrive · Second Vault",
    ]);
    await shot("vault-picker");
    const active = rows.nth(1);
    await active.hover();
    await active.getByTitle("Remove from list (does not delete files)").click();

    const settings = () => server.invoke("get_settings").then((r) => r.value as { active: string | null; vaults: unknown[] });
    await until("the second vault to be removed", async () => (await settings()).vaults.length === 1);
    expect((await settings()).active).toBe(vaultPath + "/");
    await titleIs(titleOf("00 Home/Orvo Business Map.md"));
    // The drop-down stayed open through the removal; one vault is left, without a remove control.
    expect(await rows.count()).toBe(1);
    expect(await page.getByTitle("Remove from list (does not delete files)").count()).toBe(0);
    // Only the list changed: the folder is still on disk.
    expect(readFileSync(join(second, "Start.md"), "utf8")).toBe("# Start\n");
  });
});
