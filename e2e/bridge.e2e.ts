// Browser mode end to end: the real program serving the interface on 127.0.0.1, driven
// from Node and from Chromium, with a temporary HOME and a copy of the demo vault.
import { createServer, request, type ClientRequest, type Server } from "node:http";
import { readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "./lib/chromium";
import { repoRoot } from "./lib/paths";
import { makeSandbox, markdownFiles } from "./lib/sandbox";
import { saveScreenshot } from "./lib/screenshots";
import { startServer, type RunningServer } from "./lib/server";
import { freePort, waitFor } from "./lib/wait";

interface Settings {
  vaults: { name: string; path: string }[];
  active: string | null;
}
interface Note {
  rel_path: string;
}

let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  server = await startServer();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

/** Calls a command from inside the page with its own fetch, as the interface does. */
function pageInvoke(page: Page, command: string, args: unknown) {
  return page.evaluate(
    async ({ command, args, token }) => {
      const res = await fetch(`/api/invoke/${command}`, {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: JSON.stringify(args),
      });
      return { status: res.status, reply: await res.json() };
    },
    { command, args, token: server.token },
  );
}

describe("the interface in a browser", () => {
  it("loads under the content security policy and talks to the backend", async () => {
    const page = await browser.newPage();
    const cspErrors: string[] = [];
    page.on("console", (m) => {
      if (/Content Security Policy/i.test(m.text())) cspErrors.push(m.text());
    });
    const res = await page.goto(server.url);
    expect(res?.status()).toBe(200);
    const headers = res!.headers();
    expect(headers["content-security-policy"]).toContain("script-src 'self'");
    expect(headers["x-content-type-options"]).toBe("nosniff");
    expect(headers["access-control-allow-origin"]).toBeUndefined();
    await page.waitForLoadState("networkidle");

    // Browser mode: no script-message handlers, and inline scripts do not run.
    const probe = await page.evaluate(() => {
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.head.appendChild(s);
      const w = window as unknown as { webkit?: unknown; __inlineRan?: boolean };
      return { desktop: w.webkit !== undefined, inlineRan: w.__inlineRan === true };
    });
    expect(probe).toEqual({ desktop: false, inlineRan: false });

    saveScreenshot("browser-start", await page.screenshot());
    expect(cspErrors.filter((t) => !t.includes("__inlineRan") && !/inline script/i.test(t))).toEqual([]);
    await page.close();
  });

  it("serves every script chunk of the build with the script media type", async () => {
    const chunks = readdirSync(join(repoRoot, "ui/dist/assets")).filter((f) => f.endsWith(".js"));
    expect(chunks.length).toBeGreaterThan(3);
    for (const name of chunks) {
      const res = await server.raw("GET", `/assets/${name}`);
      expect([name, res.status, res.headers["content-type"]]).toEqual([name, 200, "text/javascript; charset=utf-8"]);
    }
  });

  it("runs the round trip from the page: settings, a second vault, its notes and a watch", async () => {
    const page = await browser.newPage();
    await page.goto(server.url);

    const settings = await pageInvoke(page, "get_settings", {});
    expect(settings.status).toBe(200);
    expect(settings.reply.ok).toBe(true);
    expect((settings.reply.value as Settings).active).toBe(server.vaultPath);
    expect((settings.reply.value as Settings).vaults).toEqual([{ name: "vault", path: server.vaultPath }]);

    const second = server.sandbox.copyVault(undefined, "Second Vault");
    const added = await pageInvoke(page, "add_vault", { name: "Second Vault", path: second });
    expect(added.reply.ok).toBe(true);
    expect((added.reply.value as Settings).vaults.map((v) => v.path)).toContain(second);

    const loaded = await pageInvoke(page, "load_vault", { vaultPath: second });
    expect(loaded.reply.ok).toBe(true);
    const notes = loaded.reply.value as Note[];
    expect(notes.map((n) => n.rel_path).sort()).toEqual(markdownFiles(second).sort());

    expect((await pageInvoke(page, "start_watch", { vaultPath: second })).reply).toEqual({ ok: true, value: null });
    await page.close();
  });

  it("delivers vault-changed over the event stream after a note is written on disk", async () => {
    const page = await browser.newPage();
    await page.goto(server.url);
    // Let the interface finish its own start-up (it starts a watch of the active vault too).
    await page.waitForLoadState("networkidle");
    await page.evaluate((token) => {
      const w = window as unknown as { __changes: unknown[]; __open: boolean };
      w.__changes = [];
      w.__open = false;
      const source = new EventSource(`/api/events?token=${token}`);
      source.onopen = () => (w.__open = true);
      source.addEventListener("vault-changed", (e) => w.__changes.push(JSON.parse((e as MessageEvent).data)));
    }, server.token);
    await page.waitForFunction(() => (window as unknown as { __open: boolean }).__open);
    expect((await pageInvoke(page, "start_watch", { vaultPath: server.vaultPath })).reply.ok).toBe(true);

    writeFileSync(join(server.vaultPath!, "Written From Outside.md"), "# Hello\n");
    await page.waitForFunction(() => (window as unknown as { __changes: unknown[] }).__changes.length > 0, null, { timeout: 10_000 });
    expect(await page.evaluate(() => (window as unknown as { __changes: unknown[] }).__changes[0])).toBeNull();
    await page.close();
  });
});

describe("event streams", () => {
  it("cannot starve the API: excess streams are turned away, calls still answer, closed streams free their place", async () => {
    const own = await startServer({ vault: false });
    const openStream = () =>
      new Promise<{ status: number; req: ClientRequest }>((resolve, reject) => {
        const req = request({ host: "127.0.0.1", port: own.port, path: `/api/events?token=${own.token}`, headers: { Host: `127.0.0.1:${own.port}` } }, (res) => {
          if (res.statusCode !== 200) res.resume();
          resolve({ status: res.statusCode ?? 0, req });
        });
        req.on("error", reject);
        req.end();
      });
    const streams: { status: number; req: ClientRequest }[] = [];
    try {
      for (let i = 0; i < 30; i++) streams.push(await openStream());
      const statuses = streams.map((s) => s.status);
      expect(statuses.filter((s) => s === 200).length).toBeGreaterThanOrEqual(8);
      expect(statuses.slice(-1)).toEqual([503]);
      expect(statuses.every((s) => s === 200 || s === 503)).toBe(true);
      expect((await own.invoke("get_settings", {})).ok).toBe(true);

      for (const s of streams) s.req.destroy();
      // A stream notices a closed page at its next write (the keep-alive comment).
      const again = await waitFor(
        "a stream place to free up",
        async () => {
          const s = await openStream();
          if (s.status === 200) return s;
          return undefined;
        },
        30_000,
        1_000,
      );
      again.req.destroy();
    } finally {
      for (const s of streams) s.req.destroy();
      await own.stop();
    }
  });
});

describe("refusals", () => {
  it("declines unknown commands and bad arguments with texts that name the key and command", async () => {
    const cases: [string, unknown, string[]][] = [
      ["get_setting", {}, ["get_setting"]],
      ["load_vault", {}, ["vaultPath", "load_vault"]],
      ["load_vault", { vault_path: server.vaultPath }, ["vaultPath", "load_vault"]],
      ["load_vault", { vaultPath: 7 }, ["vaultPath", "load_vault"]],
      ["add_vault", { name: "x" }, ["path", "add_vault"]],
    ];
    for (const [command, args, words] of cases) {
      const r = await server.invoke(command, args);
      expect(r.status, command).toBe(200);
      expect(r.ok, command).toBe(false);
      for (const w of words) expect(r.error, `${command} ${JSON.stringify(args)}`).toContain(w);
    }
    const after = await server.invoke("get_settings", {});
    expect((after.value as Settings).vaults.map((v) => v.name)).not.toContain("x");
  });

  it("answers transport refusals with their HTTP statuses", async () => {
    const { port, token } = server;
    const json = { "Content-Type": "application/json" };
    const auth = { Authorization: `Bearer ${token}` };
    const cases: [string, string, string, Record<string, string>, number][] = [
      ["no token", "POST", "/api/invoke/get_settings", { ...json }, 401],
      ["wrong token", "POST", "/api/invoke/get_settings", { ...json, Authorization: `Bearer ${"0".repeat(64)}` }, 403],
      ["token one digit short", "POST", "/api/invoke/get_settings", { ...json, Authorization: `Bearer ${token.slice(1)}` }, 403],
      ["foreign Host on the API", "POST", "/api/invoke/get_settings", { ...json, ...auth, Host: `attacker.example:${port}` }, 421],
      ["foreign Host on a page", "GET", "/", { Host: `attacker.example:${port}` }, 421],
      ["foreign Origin", "POST", "/api/invoke/get_settings", { ...json, ...auth, Origin: "http://attacker.example" }, 403],
      ["text/plain body", "POST", "/api/invoke/get_settings", { ...auth, "Content-Type": "text/plain" }, 415],
      ["event stream without token", "GET", "/api/events", {}, 401],
      ["event stream, wrong token", "GET", `/api/events?token=${"f".repeat(64)}`, {}, 403],
      ["unknown API path", "POST", "/api/nothing", { ...json, ...auth }, 404],
      ["unknown file", "GET", "/no-such-file.js", {}, 404],
    ];
    for (const [what, method, path, headers, status] of cases) {
      const res = await server.raw(method, path, headers, method === "POST" ? "{}" : undefined);
      expect(res.status, what).toBe(status);
      expect(res.headers["access-control-allow-origin"], what).toBeUndefined();
    }
    const ok = await server.raw("POST", "/api/invoke/get_settings", { ...json, ...auth, Origin: server.origin }, "{}");
    expect(ok.status).toBe(200);
    expect(ok.headers["cache-control"]).toBe("no-store");
  });

  it("lets a page of another origin change nothing", async () => {
    const attackerPort = await freePort();
    const attacker: Server = createServer((_, res) => {
      res.setHeader("Content-Type", "text/html");
      res.end("<!doctype html><title>elsewhere</title>");
    });
    await new Promise<void>((r) => attacker.listen(attackerPort, "127.0.0.1", r));
    const evil = server.sandbox.copyVault(undefined, "evil");
    try {
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${attackerPort}/`);
      const outcomes = await page.evaluate(
        async ({ target, token, evil }) => {
          const body = JSON.stringify({ name: "evil", path: evil });
          const results: string[] = [];
          // A "simple" request needs no preflight: text/plain body, token in the query.
          try {
            await fetch(`${target}/api/invoke/add_vault?token=${token}`, { method: "POST", mode: "no-cors", headers: { "Content-Type": "text/plain" }, body });
            results.push("sent");
          } catch (e) {
            results.push(String(e));
          }
          // A full request needs a preflight, which is never granted.
          try {
            await fetch(`${target}/api/invoke/add_vault`, { method: "POST", headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, body });
            results.push("answered");
          } catch {
            results.push("blocked");
          }
          return results;
        },
        { target: server.origin, token: server.token, evil },
      );
      expect(outcomes[1]).toBe("blocked");
      await page.close();
      const settings = await server.invoke("get_settings", {});
      expect((settings.value as Settings).vaults.map((v) => v.path)).not.toContain(evil);
    } finally {
      attacker.close();
    }
  });

  it("opens only web, mail and phone links", async () => {
    for (const url of ["javascript:alert(1)", "file:///etc/passwd", "JAVASCRIPT:alert(1)", " https://x.example", "app://main/index.html"]) {
      const r = await server.shell("open_url", { url });
      expect(r.ok, url).toBe(false);
      expect(r.error, url).toMatch(/refused to open/);
    }
    expect((await server.shell("open_url", {})).ok).toBe(false);
    expect((await server.shell("pick_folder", { title: "Pick" })).ok).toBe(false);
    expect(server.sandbox.openedUrls()).toEqual([]);

    expect(await server.shell("open_url", { url: "https://example.com/a?b=1&c=2" })).toEqual({ status: 200, ok: true, value: null });
    expect(await server.shell("open_url", { url: "mailto:team@example.com" })).toMatchObject({ ok: true });
    await waitFor("xdg-open to run", () => server.sandbox.openedUrls().length === 2);
    expect(server.sandbox.openedUrls()).toEqual(["https://example.com/a?b=1&c=2", "mailto:team@example.com"]);
  });
});

describe("process control", () => {
  it("ends the program on exit", async () => {
    const short = await startServer({ vault: false });
    try {
      expect(await short.shell("exit", {})).toEqual({ status: 200, ok: true, value: null });
      expect(await waitFor("the program to end", () => (short.exitCode() === null ? undefined : short.exitCode()))).toBe(0);
    } finally {
      await short.stop();
    }
  });
});

describe("the gateway key", () => {
  it("is set, read and deleted in the credential store and never printed", async () => {
    const key = `vk_e2e_${Date.now()}_secret`;
    expect(await server.invoke("set_gateway_key", { key })).toMatchObject({ ok: true, value: null });
    expect(await server.invoke("get_gateway_key", {})).toMatchObject({ ok: true, value: key });
    expect(await server.invoke("set_gateway_key", { key: "" })).toMatchObject({ ok: false });
    expect(await server.invoke("get_gateway_key", {})).toMatchObject({ ok: true, value: key });
    expect(await server.invoke("delete_gateway_key", {})).toMatchObject({ ok: true, value: null });
    expect(await server.invoke("get_gateway_key", {})).toMatchObject({ ok: true, value: "" });
    expect(server.output()).not.toContain(key);
  });

  it("fails with a clear error when there is no Secret Service", async () => {
    const sandbox = makeSandbox();
    const lonely = await startServer({ vault: false, sandbox, env: { DBUS_SESSION_BUS_ADDRESS: `unix:path=${sandbox.root}/no-bus` } });
    try {
      for (const [command, args] of [["get_gateway_key", {}], ["set_gateway_key", { key: "vk_never_stored" }], ["delete_gateway_key", {}]] as const) {
        const r = await lonely.invoke(command, args);
        expect(r.ok, command).toBe(false);
        expect(r.error, command).toMatch(/^credential store unavailable: /);
        expect(r.error).not.toContain("vk_never_stored");
      }
      expect(markdownFiles(sandbox.home, () => false)).toEqual([]);
    } finally {
      await lonely.stop();
      sandbox.remove();
    }
  });
});
