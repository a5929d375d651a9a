// The real desktop window, driven through WebKitWebDriver under Xvfb: the window,
// the script-message bridge, events into the page, the link opener and the page's
// content security policy. The window opens a copy of the demo vault with --vault.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openDesktop, pressKeys, type RunningDesktop } from "./lib/desktop";
import { markdownFiles } from "./lib/sandbox";
import { saveScreenshot } from "./lib/screenshots";
import { sleep, waitFor } from "./lib/wait";

interface Settings {
  vaults: { name: string; path: string }[];
  active: string | null;
}

let app: RunningDesktop;

beforeAll(async () => {
  app = await openDesktop();
  await waitFor("the page to load", async () => (await app.driver.executeScript<string>("return document.readyState")) === "complete");
});

afterAll(async () => {
  await app?.close();
});

describe("the desktop window", () => {
  it("is one window titled Orvo Quirn, 1400 × 900, that cannot shrink below 900 × 600", async () => {
    const { driver } = app;
    expect(await driver.getTitle()).toBe("Orvo Quirn");
    expect(await driver.getCurrentUrl()).toBe("app://main/index.html");
    const rect = await driver.manage().window().getRect();
    expect([rect.width, rect.height]).toEqual([1400, 900]);

    await driver.manage().window().setRect({ width: 500, height: 400 });
    const shrunk = await driver.manage().window().getRect();
    expect(shrunk.width).toBeGreaterThanOrEqual(900);
    expect(shrunk.height).toBeGreaterThanOrEqual(600);
    await driver.manage().window().setRect({ width: 1400, height: 900 });
  });

  it("answers commands through the script-message bridge", async () => {
    const settings = await app.invoke<Settings>("get_settings");
    expect(settings.active).toBe(app.vaultPath);
    expect(settings.vaults).toEqual([{ name: "vault", path: app.vaultPath }]);

    const notes = await app.invoke<{ rel_path: string }[]>("load_vault", { vaultPath: app.vaultPath });
    expect(notes.map((n) => n.rel_path).sort()).toEqual(markdownFiles(app.vaultPath!).sort());

    await expect(app.invoke("get_setting")).rejects.toThrow("unknown command `get_setting`");
    await expect(app.invoke("read_note", { abs_path: join(app.vaultPath!, notes[0].rel_path) })).rejects.toThrow(/`absPath`.*`read_note`/);
    await expect(app.invoke("write_note", { absPath: join(app.vaultPath!, "x.md"), content: 5 })).rejects.toThrow(/`content`/);
    expect(markdownFiles(app.vaultPath!)).not.toContain("x.md");
    // The reply is the compact JSON text; write_note answers null, not an empty object.
    expect(await app.invoke("write_note", { absPath: join(app.vaultPath!, "From The Window.md"), content: "# Hi\n" })).toBeNull();
  });

  it("delivers vault-changed into the page after a note changes on disk", async () => {
    await app.driver.executeScript(`
      const previous = window.__oqEmit;
      window.__seen = [];
      window.__oqEmit = (name, payload) => { window.__seen.push([name, payload]); if (previous) previous(name, payload); };
    `);
    expect(await app.invoke("start_watch", { vaultPath: app.vaultPath })).toBeNull();
    await sleep(200);
    writeFileSync(join(app.vaultPath!, "Changed Outside.md"), "# Changed\n");
    const seen = await waitFor("vault-changed in the page", async () => {
      const events = await app.driver.executeScript<[string, unknown][]>("return window.__seen");
      return events.length > 0 ? events : undefined;
    });
    expect(seen[0]).toEqual(["vault-changed", null]);
  });

  it("hands new-window and modified link clicks to the opener and leaves the rest to the page", async () => {
    const before = app.sandbox.openedUrls().length;
    const outcomes = await app.driver.executeScript<Record<string, boolean>>(`
      const cases = {
        mailNewWindow: ["mailto:team@example.com", "_blank", {}],
        ctrlClick: ["https://example.com/ctrl", "", { ctrlKey: true }],
        shiftClick: ["tel:+4912345", "", { shiftKey: true }],
        altNewWindow: ["https://example.com/alt", "_blank", { altKey: true }],
        javascriptNewWindow: ["javascript:void(0)", "_blank", {}],
        samePage: ["#somewhere", "", {}],
        handledByPage: ["https://example.com/handled", "_blank", {}],
      };
      const cancelled = {};
      for (const [name, [href, target, mods]] of Object.entries(cases)) {
        const a = document.createElement("a");
        a.href = href;
        if (target) a.target = target;
        a.textContent = name;
        if (name === "handledByPage") a.addEventListener("click", (e) => e.preventDefault());
        document.body.appendChild(a);
        const ev = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...mods });
        const notCancelled = a.dispatchEvent(ev);
        cancelled[name] = name === "handledByPage" ? false : !notCancelled;
        a.remove();
      }
      return cancelled;
    `);
    expect(outcomes).toEqual({
      mailNewWindow: true,
      ctrlClick: true,
      shiftClick: true,
      altNewWindow: false,
      javascriptNewWindow: false,
      samePage: false,
      handledByPage: false,
    });
    const expected = ["mailto:team@example.com", "https://example.com/ctrl", "tel:+4912345"];
    await waitFor("xdg-open to run", () => app.sandbox.openedUrls().length >= before + expected.length);
    await sleep(300);
    expect(app.sandbox.openedUrls().slice(before)).toEqual(expected);
    expect(await app.driver.getCurrentUrl()).toMatch(/^app:\/\/main\/index\.html/);
  });

  it("keeps the window on the app when a link would navigate it away", async () => {
    const before = app.sandbox.openedUrls().length;
    await app.driver.executeScript(`
      const a = document.createElement("a");
      a.id = "oq-e2e-away";
      a.href = "https://example.com/away";
      a.textContent = "away";
      a.style.cssText = "position:fixed;top:40px;left:40px;z-index:2147483647;background:#fff;padding:8px";
      document.body.appendChild(a);
    `);
    await app.driver.findElement(By.id("oq-e2e-away")).click();
    await waitFor("the link to reach the opener", () => app.sandbox.openedUrls().length > before);
    expect(app.sandbox.openedUrls().slice(before)).toEqual(["https://example.com/away"]);
    expect(await app.driver.getCurrentUrl()).toMatch(/^app:\/\/main\/index\.html/);
    await app.driver.executeScript(`document.getElementById("oq-e2e-away").remove()`);
  });

  it("refuses shell services it does not grant and links it does not open", async () => {
    const before = app.sandbox.openedUrls().length;
    await expect(app.shell("format_disk")).rejects.toThrow("shell service `format_disk` is not available");
    for (const url of ["javascript:alert(1)", "file:///etc/passwd", "data:text/html,x"])
      await expect(app.shell("open_url", { url }), url).rejects.toThrow(/refused to open/);
    await expect(app.shell("open_url", {})).rejects.toThrow(/`url`/);
    await expect(app.shell("pick_folder", {})).rejects.toThrow(/`title`/);
    expect(app.sandbox.openedUrls().length).toBe(before);
  });

  it("picks a folder with the system dialog, and yields null when it is cancelled", async () => {
    // WebDriver reads `undefined` back as null, so the answer is wrapped.
    const start = (title: string) =>
      app.driver.executeScript(
        `window.__picked = { done: false };
         window.webkit.messageHandlers.oqShell.postMessage({ service: "pick_folder", args: { title: arguments[0] } })
           .then((v) => (window.__picked = { done: true, value: JSON.parse(v) }),
                 (e) => (window.__picked = { done: true, error: e.message }));`,
        title,
      );
    const answer = () =>
      waitFor("the folder picker to answer", async () => {
        const p = await app.driver.executeScript<{ done: boolean; value?: unknown; error?: string }>("return window.__picked");
        return p.done ? p : undefined;
      });

    await start("Choose a vault to cancel");
    pressKeys("Choose a vault to cancel", "Escape");
    expect(await answer()).toEqual({ done: true, value: null });

    await start("Choose a vault");
    pressKeys("Choose a vault", "ctrl+l");
    execFileSync("xdotool", ["type", "--delay", "20", app.vaultPath!]);
    pressKeys("Choose a vault", "Return"); // opens the typed folder
    await sleep(300);
    pressKeys("Choose a vault", "Return"); // "Select" is the default answer
    expect(await answer()).toEqual({ done: true, value: app.vaultPath });
  });

  it("runs no inline script and opens no second window", async () => {
    const probe = await app.driver.executeScript<{ inlineRan: boolean; popup: boolean; storage: string | null }>(`
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.head.appendChild(s);
      const popup = window.open("app://main/index.html", "_blank");
      localStorage.setItem("orvo-quirn:e2e", "kept");
      return { inlineRan: window.__inlineRan === true, popup: !!popup, storage: localStorage.getItem("orvo-quirn:e2e") };
    `);
    expect(probe).toEqual({ inlineRan: false, popup: false, storage: "kept" });
  });

  it("takes the standard editing shortcuts inside the web view", async () => {
    const { driver } = app;
    await driver.executeScript(`
      const t = document.createElement("textarea");
      t.id = "oq-e2e-text";
      t.style.cssText = "position:fixed;top:40px;left:40px;z-index:2147483647;width:300px;height:60px";
      document.body.appendChild(t);
    `);
    const text = driver.findElement(By.id("oq-e2e-text"));
    const value = () => driver.executeScript<string>(`return document.getElementById("oq-e2e-text").value`);
    const settled = async (expected: string) =>
      waitFor(`the text to read ${JSON.stringify(expected)}`, async () => (await value()) === expected, 3_000, 50).catch(async () => {
        expect(await value()).toBe(expected);
      });
    await text.click();
    await text.sendKeys("quirn");
    await settled("quirn");
    // Real key presses through the X server, as a person types them.
    pressKeys("Orvo Quirn", "ctrl+a", "ctrl+x");
    await settled("");
    pressKeys("Orvo Quirn", "ctrl+v", "ctrl+v");
    await settled("quirnquirn");
    pressKeys("Orvo Quirn", "ctrl+a", "ctrl+c", "exclam", "ctrl+v");
    await settled("!quirnquirn");
    pressKeys("Orvo Quirn", "ctrl+z");
    await settled("!");
    pressKeys("Orvo Quirn", "ctrl+shift+z");
    await settled("!quirnquirn");
    await driver.executeScript(`document.getElementById("oq-e2e-text").remove()`);
  });

  it("saves a screenshot of the window", async () => {
    await sleep(500);
    const file = saveScreenshot("desktop", await app.driver.takeScreenshot());
    const png = readFileSync(file);
    expect(png.subarray(1, 4).toString()).toBe("PNG");
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([1400, 900]);
  });
});

// WebDriver's key code for End.
const END = "\uE010";

describe("reading and writing a note in the window", () => {
  const rel = "30 Sales/Pricing.md";

  async function visible(css: string) {
    return waitFor(`${css} in the window`, async () => {
      const found = await app.driver.executeScript<boolean>(`return document.querySelector(arguments[0]) !== null`, css);
      return found || undefined;
    });
  }

  const mainText = () => app.driver.executeScript<string>(`return document.querySelector('[data-testid="main-area"]').innerText`);

  it("opens a note from the sidebar, edits it, saves it and shows the saved text", async () => {
    const file = join(app.vaultPath!, rel);
    const before = readFileSync(file, "utf8");

    await visible('[data-testid="sidebar"] [data-folder-path="30 Sales"]');
    await app.driver.findElement(By.css('[data-testid="library"] [data-folder-path="30 Sales"]')).click();
    await visible(`[data-testid="library"] [data-note-path="${rel}"]`);
    await app.driver.findElement(By.css(`[data-testid="library"] [data-note-path="${rel}"]`)).click();
    await waitFor("the note page", async () => {
      const h1 = await app.driver.executeScript<string | null>(
        `const h = document.querySelector('[data-testid="main-area"] h1'); return h && h.textContent`,
      );
      return h1 === "Pricing" || undefined;
    });

    await app.driver.executeScript(`
      [...document.querySelectorAll('[data-testid="main-area"] button')].find((b) => b.textContent.trim() === "Edit").click();
    `);
    await visible('[data-testid="main-area"] .cm-content');
    const editor = app.driver.findElement(By.css('[data-testid="main-area"] .cm-content'));
    const added = "Saved from the desktop window.";
    // Each call releases the keys it held, so Control does not reach the typed text.
    await editor.sendKeys(Key.CONTROL + END);
    await editor.sendKeys(added);
    await waitFor("the unsaved mark", async () => (await mainText()).includes("• unsaved") || undefined);
    await editor.sendKeys(Key.CONTROL + "s");

    await waitFor("the editor to close", async () =>
      (await app.driver.executeScript<boolean>(`return document.querySelector('[data-testid="main-area"] .cm-content') === null`)) ||
      undefined,
    );
    expect(readFileSync(file, "utf8")).toBe(before + added);
    // The note page, not the editor, now shows the saved text.
    await waitFor("the saved text on the page", async () => {
      const rendered = await app.driver.executeScript<string>(
        `const b = document.querySelector('[data-testid="main-area"] .prose-orvo'); return b ? b.innerText : ""`,
      );
      return rendered.includes(added) || undefined;
    });
    expect(await mainText()).not.toContain("Editing");
    await sleep(500);
    saveScreenshot("desktop-saved-note", await app.driver.takeScreenshot());
  });
});
