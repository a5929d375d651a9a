// Self-update as a user meets it, in browser mode: a release server on loopback HTTPS
// (a certificate made here by openssl, trusted only through the updater's test
// settings) offers the next version, signed here with a minisign key made for the test.
// A copy of the program in a temporary folder finds it, shows the card, refuses a
// tampered archive without touching anything, then installs the real one and comes back
// as the new version. build/orvo-quirn itself is never replaced.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "./lib/chromium";
import { binaryPath, repoRoot } from "./lib/paths";
import { makeSandbox, type Sandbox } from "./lib/sandbox";
import { saveScreenshot } from "./lib/screenshots";
import { startServer, type RunningServer } from "./lib/server";
import { waitFor } from "./lib/wait";

const nextBinary = join(repoRoot, "build/orvo-quirn-next");
const platform = `linux-${process.arch === "arm64" ? "aarch64" : "x86_64"}`;

let sandbox: Sandbox;
let release: Server;
let releaseUrl: string;
let manifest = "";
let app: RunningServer;
let browser: Browser;
let page: Page;
let installed: string; // the copy of the program that the update replaces
let appFolder: string;
let nextVersion: string;
let currentVersion: string;
let signature: string; // the real archive's, Base64 of the .minisig file as manifests carry it

const sha256 = (path: string) => createHash("sha256").update(readFileSync(path)).digest("hex");
const run = (cmd: string, args: string[], cwd: string) => execFileSync(cmd, args, { cwd, stdio: "pipe" }).toString();

function manifestFor(archive: string, signature: string) {
  return JSON.stringify({
    version: nextVersion,
    notes: "Faster search.",
    pub_date: "2026-12-14T09:00:00Z",
    platforms: { [platform]: { url: `${releaseUrl}/${archive}`, signature } },
  });
}

// The shell's app_info through the page's own token, as the interface would ask.
// While the program restarts the page reloads under us; a probe cut off by that navigation counts as
// "no answer yet".
async function appInfo(): Promise<{ version: string; instance: string } | null> {
  const probe = page.evaluate(async () => {
    try {
      const token = sessionStorage.getItem("orvo-quirn:session-token");
      const r = await fetch("/api/shell/app_info", {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
        body: "{}",
      });
      const body = await r.json();
      return body.ok ? body.value : null;
    } catch {
      return null;
    }
  });
  return probe.catch(() => null);
}

const bannerText = () => page.getByTestId("update-banner").textContent();

beforeAll(async () => {
  sandbox = makeSandbox();
  const work = join(sandbox.root, "release");
  appFolder = join(sandbox.root, "app");
  mkdirSync(join(work, "stage"), { recursive: true });
  mkdirSync(appFolder);
  currentVersion = run(binaryPath, ["--version"], work).trim();
  nextVersion = run(nextBinary, ["--version"], work).trim();

  // The release: the next version's program in a tar.gz, signed with a fresh key.
  copyFileSync(nextBinary, join(work, "stage/orvo-quirn"));
  run("tar", ["-czf", "orvo-quirn.tar.gz", "-C", "stage", "orvo-quirn"], work);
  run("minisign", ["-G", "-W", "-p", "release.pub", "-s", "release.key"], work);
  run("minisign", ["-S", "-s", "release.key", "-m", "orvo-quirn.tar.gz", "-t", `orvo-quirn ${nextVersion}`], work);
  const archive = readFileSync(join(work, "orvo-quirn.tar.gz"));
  const tampered = Buffer.from(archive);
  tampered[Math.floor(tampered.length / 2)] ^= 0x01;
  signature = readFileSync(join(work, "orvo-quirn.tar.gz.minisig")).toString("base64");
  const publicKey = readFileSync(join(work, "release.pub")).toString("base64");

  // A loopback HTTPS server with a certificate for 127.0.0.1.
  run(
    "openssl",
    ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
     "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", "key.pem", "-out", "cert.pem"],
    work,
  );
  release = createServer({ key: readFileSync(join(work, "key.pem")), cert: readFileSync(join(work, "cert.pem")) }, (req, res) => {
    const files: Record<string, Buffer> = {
      "/latest.json": Buffer.from(manifest),
      "/orvo-quirn.tar.gz": archive,
      "/tampered.tar.gz": tampered,
    };
    const body = files[req.url ?? ""];
    if (!body) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Length": body.length }).end(body);
  });
  await new Promise<void>((resolve) => release.listen(0, "127.0.0.1", resolve));
  const address = release.address();
  releaseUrl = `https://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;

  // First the tampered archive, with the real archive's signature.
  manifest = manifestFor("tampered.tar.gz", signature);

  installed = join(appFolder, "orvo-quirn");
  copyFileSync(binaryPath, installed);
  app = await startServer({
    sandbox,
    binary: installed,
    env: {
      ORVO_TEST_UPDATE_ENDPOINT: `${releaseUrl}/latest.json`,
      ORVO_TEST_UPDATE_CA: join(work, "cert.pem"),
      ORVO_TEST_UPDATE_PUBKEY: publicKey,
    },
  });
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
});

afterAll(async () => {
  await browser?.close();
  await app?.stop();
  await new Promise<void>((resolve) => (release ? release.close(() => resolve()) : resolve()));
  sandbox?.remove();
});

describe("self-update", () => {
  it("refuses a tampered archive and replaces nothing", async () => {
    expect(nextVersion).not.toBe(currentVersion);
    const before = sha256(installed);
    await page.goto(app.url);
    await page.getByTestId("workspace").waitFor();
    const banner = page.getByTestId("update-banner");
    await banner.waitFor({ timeout: 15_000 });
    expect(await bannerText()).toContain(`Update available`);
    expect(await page.getByTestId("update-text").textContent()).toBe(
      `Orvo Quirn ${nextVersion} is ready to install. Faster search.`,
    );
    await saveScreenshot("update-available", await page.screenshot());

    await page.getByRole("button", { name: "Update & restart" }).click();
    await page.getByText("Update failed").waitFor({ timeout: 30_000 });
    const message = await page.getByTestId("update-text").textContent();
    expect(message).toContain("signature");
    await saveScreenshot("update-failed", await page.screenshot());

    expect(sha256(installed)).toBe(before);
    expect(readdirSync(appFolder)).toEqual(["orvo-quirn"]);
    expect((await appInfo())?.version).toBe(currentVersion);
    await page.getByText("Dismiss", { exact: true }).click();
    await banner.waitFor({ state: "detached" });
  });

  it("installs the signed release and comes back as the new version", async () => {
    manifest = manifestFor("orvo-quirn.tar.gz", signature);
    const before = await appInfo();
    // A fresh look: the workspace comes back with a new card, which checks after 3 s.
    await page.reload();
    await page.getByTestId("update-banner").waitFor({ timeout: 15_000 });
    await page.getByRole("button", { name: "Update & restart" }).click();

    // The program replaces itself, restarts, and the page reloads from the new process.
    const after = await waitFor(
      "the new version to answer",
      async () => {
        const info = await appInfo();
        return info && info.instance !== before?.instance ? info : undefined;
      },
      60_000,
      250,
    );
    expect(after.version).toBe(nextVersion);
    await page.getByTestId("workspace").waitFor({ timeout: 30_000 });
    expect(sha256(installed)).toBe(sha256(nextBinary));
    expect(readdirSync(appFolder)).toEqual(["orvo-quirn"]);
    expect(run(installed, ["--version"], appFolder).trim()).toBe(nextVersion);
    expect(app.exitCode()).toBeNull();

    // Nothing newer for the new version: the check answers nothing.
    const check = await app.shell("update_check");
    expect(check.ok).toBe(true);
    expect(check.value).toBeNull();
    await saveScreenshot("update-restarted", await page.screenshot());
  });
});
