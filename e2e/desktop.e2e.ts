// The real desktop window, driven through WebKitWebDriver under Xvfb: the window,
// the script-message bridge, events into the page, the link opener and the page's
// content security policy. The window opens a copy of the demo vault with --vault.
import { execFileSync } from "node:child_process";
import { accessSync, constants, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  captureWindow,
  clickPointer,
  decodePng,
  encodePng,
  dragPointer,
  hasWindow,
  movePointer,
  openDesktop,
  pixelAt,
  pressKeys,
  windowGeometry,
  windowId,
  type RgbImage,
  type RunningDesktop,
} from "./lib/desktop";
import { repoRoot } from "./lib/paths";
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

  it("tells the page when it draws without a graphics device, and the page's styles follow", async () => {
    // The window's own test: a DRM render node this user may open.
    let renderNode = false;
    try {
      renderNode = readdirSync("/dev/dri").some((name) => {
        if (!name.startsWith("renderD")) return false;
        try {
          accessSync(join("/dev/dri", name), constants.R_OK | constants.W_OK);
          return true;
        } catch {
          return false;
        }
      });
    } catch {
      // no device folder
    }
    expect(await app.driver.executeScript<boolean>("return window.__oqSoftwarePaint === true")).toBe(!renderNode);
    const paint = () => app.driver.executeScript<string | undefined>("return document.documentElement.dataset.paint");
    await waitFor("the page to know how it is drawn", async () => (await paint()) !== undefined);
    if (!renderNode) expect(await paint()).toBe("software");
  });

  it("draws with font stacks cut to the families the machine has, in the same fonts as the whole stacks", async () => {
    const fonts = await app.driver.executeAsyncScript<{ declared: Record<string, string>; used: Record<string, string>; widths: number[][] } | string>(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const css = await (await fetch(document.querySelector('link[rel="stylesheet"]').href)).text();
        const declared = {}, used = {}, widths = [];
        const ctx = document.createElement("canvas").getContext("2d");
        const sample = "Quarterly plan — review 0123456789 The quick brown fox";
        for (const name of ["--font-sans", "--font-mono"]) {
          declared[name] = new RegExp(name + ":([^;}]*)").exec(css)[1].trim();
          used[name] = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
          for (const weight of [400, 600, 800]) {
            const width = (stack) => { ctx.font = weight + " 15px " + stack; return ctx.measureText(sample).width; };
            widths.push([width(declared[name]), width(used[name])]);
          }
        }
        done({ declared, used, widths });
      })().catch((e) => done(String(e)));`);
    if (typeof fonts === "string") throw new Error(fonts);
    // This machine has no "Segoe UI" and no "Menlo": the window leaves them out, and the
    // generic families stay last.
    expect(fonts.declared["--font-sans"]).toContain('"Segoe UI"');
    expect(fonts.used["--font-sans"]).not.toContain("Segoe UI");
    expect(fonts.used["--font-sans"]).toMatch(/sans-serif$/);
    expect(fonts.declared["--font-mono"]).toContain("Menlo");
    expect(fonts.used["--font-mono"]).not.toContain("Menlo");
    expect(fonts.used["--font-mono"]).toMatch(/monospace$/);
    for (const [whole, cut] of fonts.widths) expect(cut).toBe(whole);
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

  it("draws code and HTML with the highlighter and HTML parser fetched from the app scheme", async () => {
    const rel = "40 Delivery/Implementation Playbook.md";
    await app.driver.findElement(By.css('[data-testid="library"] [data-folder-path="40 Delivery"]')).click();
    await visible(`[data-testid="library"] [data-note-path="${rel}"]`);
    await app.driver.findElement(By.css(`[data-testid="library"] [data-note-path="${rel}"]`)).click();
    await visible('[data-testid="main-area"] .prose-orvo pre code.hljs.language-bash');
    await visible('[data-testid="main-area"] .prose-orvo details > summary');

    // Every script chunk of the build comes from the scheme with the script media type.
    const chunks = readdirSync(join(repoRoot, "ui/dist/assets")).filter((f) => f.endsWith(".js"));
    expect(chunks.length).toBeGreaterThan(3);
    const served = await app.driver.executeAsyncScript<unknown>(
      `const [names, done] = arguments;
       Promise.all(names.map((n) => fetch("assets/" + n).then((r) => [n, r.status, r.headers.get("content-type")])))
         .then(done, (e) => done(String(e)));`,
      chunks,
    );
    expect(served).toEqual(chunks.map((n) => [n, 200, "text/javascript; charset=utf-8"]));
  });
});

describe("the window's title bar and drag regions", () => {
  // The window draws no title bar: the page fills it from its top-left corner, with the
  // window's own controls (about 88 × 32 px) floating over that corner. WebDriver's
  // screenshot is the page alone; the X server's capture of the window also shows the
  // controls, so the two are compared.
  const title = "Orvo Quirn";
  const win = () => windowId(title);
  const corner = { width: 88, height: 32 };
  // Close, minimise, maximise: 24 px round buttons in a row from (8, 6).
  const controls = [
    { name: "close", x: 8 },
    { name: "minimise", x: 36 },
    { name: "maximise", x: 64 },
  ].map((c) => ({ ...c, y: 6, size: 24 }));
  const dark = ([r, g, b]: number[]) => Math.max(r, g, b) < 180;
  const white = ([r, g, b]: number[]) => Math.min(r, g, b) > 240;
  const countIn = (image: RgbImage, box: { x: number; y: number; w: number; h: number }, test: (p: number[]) => boolean) => {
    let n = 0;
    for (let y = box.y; y < box.y + box.h; y++) for (let x = box.x; x < box.x + box.w; x++) if (test(pixelAt(image, x, y))) n++;
    return n;
  };

  // The page (WebDriver's shot) and the window (the X server's) at one moment: a page
  // still drawing its sidebar or list between the two shots is caught and shot again.
  const sameRows = (a: RgbImage, b: RgbImage, rows: number) =>
    a.width === b.width && a.data.subarray(0, a.width * rows * 3).equals(b.data.subarray(0, b.width * rows * 3));
  const pageAndWindow = async (rows: number) => {
    for (let attempt = 0; ; attempt++) {
      const before = decodePng(await app.driver.takeScreenshot());
      const shown = captureWindow(win());
      const after = decodePng(await app.driver.takeScreenshot());
      if (sameRows(before, after, rows) || attempt === 20) return { page: after, shown };
      await sleep(250);
    }
  };

  // The page's point → the screen's: the page starts at the window's top-left corner.
  const onScreen = (p: { x: number; y: number }) => {
    const g = windowGeometry(win());
    return { x: g.x + Math.round(p.x), y: g.y + Math.round(p.y) };
  };
  const position = () => {
    const { x, y } = windowGeometry(win());
    return { x, y };
  };

  // Records the shell services the page asks for; with `forward` they still reach the shell.
  const record = (forward: boolean) =>
    app.driver.executeScript(
      `const handler = window.webkit.messageHandlers.oqShell;
       const real = Object.getPrototypeOf(handler).postMessage;
       const forward = arguments[0];
       window.__asked = [];
       handler.postMessage = function (message) {
         window.__asked.push(message.service);
         return forward ? real.call(handler, message) : Promise.resolve("null");
       };`,
      forward,
    );
  const recorded = () => app.driver.executeScript<string[]>("return window.__asked");
  const stopRecording = () => app.driver.executeScript("delete window.webkit.messageHandlers.oqShell.postMessage");

  // A point inside the element matched by `css` that lies on no control (its centre or
  // another point along its middle), in page coordinates.
  const pointIn = (css: string) =>
    waitFor(`a free point in ${css}`, () =>
      app.driver.executeScript<{ x: number; y: number } | undefined>(
        `const el = document.querySelector(arguments[0]);
         if (!el) return undefined;
         const r = el.getBoundingClientRect();
         for (const f of [0.5, 0.35, 0.65, 0.2]) {
           const x = r.left + r.width * f, y = r.top + r.height / 2;
           const hit = document.elementFromPoint(x, y);
           if (hit && el.contains(hit) && !hit.closest("button, a, input, textarea, select, [role=button], [contenteditable]")) return { x, y };
         }
         return undefined;`,
        css,
      ),
    );
  const centreOf = (css: string) =>
    app.driver.executeScript<{ x: number; y: number }>(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      css,
    );

  const noteHeader = '[data-testid="main-area"] header[data-drag-region]';
  const sidebarStrip = '[data-testid="sidebar"] > [data-drag-region]';

  beforeAll(async () => {
    await waitFor("the note page's header", () =>
      app.driver.executeScript<boolean>(`return document.querySelector(arguments[0]) !== null`, noteHeader),
    );
    // The note shows before the vault's listing; the listing then fills the sidebar and the
    // header's favourite mark. The pictures below are of the settled page.
    await waitFor("the vault's listing", () =>
      app.driver.executeScript<boolean>(`return !!document.querySelector('[data-testid="note-count"]')?.textContent?.trim()`),
    );
  });

  it("draws no title bar: the page fills the window from its top-left corner", async () => {
    const g = windowGeometry(win());
    const inner = await app.driver.executeScript<number[]>("return [window.innerWidth, window.innerHeight]");
    expect(inner).toEqual([g.width, g.height]);
    const rect = await app.driver.manage().window().getRect();
    expect([rect.width, rect.height]).toEqual([g.width, g.height]);

    // Along the top, beside the controls, the window shows exactly what the page draws:
    // no title bar, no title text, no frame pushing the page down.
    const { page, shown } = await pageAndWindow(56);
    expect([page.width, page.height]).toEqual([shown.width, shown.height]);
    let differing = 0;
    for (let y = 0; y < 56; y++)
      for (let x = 0; x < shown.width; x++) {
        if (x < corner.width && y < corner.height) continue;
        const a = pixelAt(page, x, y);
        const b = pixelAt(shown, x, y);
        if (a.some((v, i) => Math.abs(v - b[i]) > 24)) differing++;
      }
    expect(differing).toBe(0);
  });

  it("floats close, minimise and maximise controls over the page's top-left corner, clear of the brand", async () => {
    const { page, shown } = await pageAndWindow(56);
    for (const c of controls) {
      const cell = { x: c.x, y: c.y, w: c.size, h: c.size };
      // The page is plain white there; the window shows an icon on top of it.
      expect(countIn(page, cell, white), `${c.name}: the page under it`).toBe(c.size * c.size);
      expect(countIn(shown, cell, dark), `${c.name}: its icon`).toBeGreaterThan(10);
    }
    // Transparent around the icons, and nothing drawn to their right.
    expect(countIn(shown, { x: 0, y: 0, w: corner.width, h: 4 }, white)).toBe(corner.width * 4);
    expect(countIn(shown, { x: corner.width, y: 0, w: 320 - corner.width - 1, h: 56 }, white)).toBe((320 - corner.width - 1) * 56);
    // The sidebar's first control starts below the corner.
    const brand = await app.driver.executeScript<{ top: number }>(
      `return document.querySelector('[data-testid="brand"]').getBoundingClientRect().toJSON()`,
    );
    expect(brand.top).toBeGreaterThanOrEqual(corner.height);
    saveScreenshot("desktop-window", encodePng(captureWindow(win())));
  });

  it("keeps the page intact around the controls while the pointer goes over them", async () => {
    // An idle page (no welcome card animating) draws itself again only when it changes,
    // so what GTK alone redraws around a control must come out right by itself.
    await app.driver.executeScript(`document.querySelector(".amp-welcome__dismiss")?.click()`);
    await sleep(500);
    // Each control in turn shows its hover state and its tooltip; the pointer stays on the last.
    for (const c of controls) {
      await movePointer(onScreen({ x: c.x + c.size / 2, y: c.y + c.size / 2 }));
      await sleep(1200);
    }
    const hovered = controls[controls.length - 1];
    const shown = captureWindow(win());
    await movePointer(onScreen({ x: 250, y: 20 }));
    // Under the controls lies the sidebar's plain white top strip, 56 px high.
    let bare = 0;
    for (let y = 0; y < 56; y++)
      for (let x = 0; x < 319; x++) {
        // The controls' own drawing: each 16 px glyph, and the hovered control's round backdrop.
        const glyph = controls.some((c) => x >= c.x + 4 && x < c.x + 20 && y >= c.y + 4 && y < c.y + 20);
        const backdrop = Math.hypot(x + 0.5 - (hovered.x + 12), y + 0.5 - (hovered.y + 12)) <= 13;
        if (!glyph && !backdrop && pixelAt(shown, x, y).some((v) => v < 251)) bare++;
      }
    expect(bare).toBe(0);
  });

  it("asks for a move on a primary press in a drag region outside its controls, and for maximise on a double click", async () => {
    await record(false);
    const outcomes = await app.driver.executeScript<Record<string, [string[], boolean]>>(
      `const [noteHeader, sidebarStrip] = arguments;
       const region = document.createElement("div");
       region.setAttribute("data-drag-region", "");
       region.innerHTML = '<span id="r-text">Header</span><button id="r-button"><svg id="r-icon" width="10" height="10"><path d="M0 0h10"/></svg></button>' +
         '<a id="r-link" href="#x"><span id="r-link-text">link</span></a><input id="r-input"><select id="r-select"></select><textarea id="r-area"></textarea>' +
         '<span role="button" id="r-role">x</span><div contenteditable id="r-edit"><b id="r-edit-text">t</b></div><span id="r-handled">h</span>';
       document.body.appendChild(region);
       const outside = document.createElement("span");
       document.body.appendChild(outside);
       document.getElementById("r-handled").addEventListener("mousedown", (e) => e.preventDefault());
       const press = (el, init) => {
         const before = window.__asked.length;
         const ev = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, detail: 1, ...init });
         const taken = !el.dispatchEvent(ev);
         return [window.__asked.slice(before), taken];
       };
       const $ = (id) => document.getElementById(id);
       const out = {
         noteHeader: press(document.querySelector(noteHeader)),
         sidebarStrip: press(document.querySelector(sidebarStrip)),
         textInRegion: press($("r-text")),
         regionItself: press(region),
         doubleClick: press($("r-text"), { detail: 2 }),
         rightButton: press($("r-text"), { button: 2 }),
         middleButton: press($("r-text"), { button: 1 }),
         button: press($("r-button")),
         iconInButton: press($("r-icon")),
         linkText: press($("r-link-text")),
         input: press($("r-input")),
         select: press($("r-select")),
         textarea: press($("r-area")),
         roleButton: press($("r-role")),
         editable: press($("r-edit-text")),
         handledByPage: press($("r-handled")),
         outsideRegions: press(outside),
         notePage: press(document.querySelector('[data-testid="main-area"] article')),
       };
       out.handledByPage[1] = false; // the page's own preventDefault, not the script's
       region.remove();
       outside.remove();
       return out;`,
      noteHeader,
      sidebarStrip,
    );
    await stopRecording();
    const move: [string[], boolean] = [["start_drag"], true];
    const none: [string[], boolean] = [[], false];
    expect(outcomes).toEqual({
      noteHeader: move,
      sidebarStrip: move,
      textInRegion: move,
      regionItself: move,
      doubleClick: [["toggle_maximize"], true],
      rightButton: none,
      middleButton: none,
      button: none,
      iconInButton: none,
      linkText: none,
      input: none,
      select: none,
      textarea: none,
      roleButton: none,
      editable: none,
      handledByPage: none,
      outsideRegions: none,
      notePage: none,
    });
  });

  it("moves the window when a header bar or the sidebar's top strip is dragged, and not from a control or the page", async () => {
    // The corner around the window controls moves the window by itself, also where
    // the page has no drag region under it (as on the welcome screen).
    const cornerOnly = async () => {
      await app.driver.executeScript(`document.querySelector(arguments[0]).removeAttribute("data-drag-region")`, sidebarStrip);
      return { x: 3, y: 16 };
    };
    const cases: { what: string; at: () => Promise<{ x: number; y: number }>; moves: boolean }[] = [
      { what: "the note page's header bar", at: () => pointIn(noteHeader), moves: true },
      { what: "the sidebar's top strip", at: () => pointIn(sidebarStrip), moves: true },
      { what: "the Edit button in the header", at: () => centreOf(`${noteHeader} > button:last-of-type`), moves: false },
      { what: "the note's text", at: () => pointIn('[data-testid="main-area"] article h1'), moves: false },
      { what: "the corner beside the window controls", at: cornerOnly, moves: true },
    ];
    let direction = 1;
    for (const c of cases) {
      await app.driver.executeScript("window.getSelection().removeAllRanges()");
      const before = position();
      const by = { x: 90 * direction, y: 60 * direction };
      await dragPointer(onScreen(await c.at()), by);
      const after = position();
      if (c.moves) {
        expect(after, c.what).toEqual({ x: before.x + by.x, y: before.y + by.y });
        // The press was taken from the page: no text got selected under the drag.
        expect(await app.driver.executeScript<string>("return String(window.getSelection())"), c.what).toBe("");
        direction = -direction;
      } else {
        expect(after, c.what).toEqual(before);
      }
    }
    await app.driver.executeScript(`document.querySelector('[data-testid="sidebar"] > .drag-region').setAttribute("data-drag-region", "")`);
    // Pressing the Edit button and dragging off it did not open the editor.
    expect(await app.driver.executeScript<boolean>(`return document.querySelector('[data-testid="note-editor"]') === null`)).toBe(true);
  });

  it("starts no move once the button is up; a double click on a header asks to maximise and moves nothing", async () => {
    // Nothing is pressed now: a move started here would follow the pointer until the next click.
    expect(await app.shell("start_drag")).toBe(false);

    // Under Xvfb no window manager runs: the toolkit carries out a move itself, and when
    // xdotool's release (sent at once after its press) comes before the move has taken
    // the pointer, the move holds it until the next press, which the page never sees.
    // A double click that lost its second press that way is tried once more, after a
    // click on the note's text (no drag region) has ended such a move.
    let asked: string[] = [];
    let before = position();
    for (let attempt = 0; attempt < 2; attempt++) {
      if (attempt > 0) {
        await clickPointer(onScreen(await pointIn('[data-testid="main-area"] article h1')));
        before = position();
      }
      await record(true);
      await clickPointer(onScreen(await pointIn(noteHeader)), 2);
      // The page handles the clicks after xdotool has sent them: wait for the second ask
      // (a click that asked nothing more leaves the list as it was, and the check below fails).
      asked = await waitFor("a second ask", async () => {
        const a = await recorded();
        return a.length >= 2 ? a : undefined;
      }, 5_000).catch(() => recorded());
      if (asked.length !== 1) break;
    }
    expect(asked).toEqual(["start_drag", "toggle_maximize"]);
    expect(position()).toEqual(before);
    await stopRecording();
    // (Maximising itself is the window manager's to carry out; there is none under Xvfb.)
  });

  it("closes with its close control", async () => {
    expect(hasWindow(title)).toBe(true);
    const close = controls[0];
    await clickPointer(onScreen({ x: close.x + close.size / 2, y: close.y + close.size / 2 }));
    await waitFor("the window to close", () => !hasWindow(title));
  });
});
