// Git sync as a user meets it, in a real browser against browser mode: a clone of the
// demo vault whose "origin" is a bare repository in the sandbox, a stand-in GitHub CLI
// first on PATH and a fixed machine name. The bar reports the state, a save in
// automatic mode proposes the edit on the machine's review branch, the chosen mode
// survives a restart, and without the CLI the bar says why the sync failed.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync, chmodSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "./lib/chromium";
import { installFakeGh, type FakeGh } from "./lib/fake_gh";
import { makeSandbox, type Sandbox } from "./lib/sandbox";
import { saveScreenshot } from "./lib/screenshots";
import { startServer, type RunningServer } from "./lib/server";
import { waitFor } from "./lib/wait";

const BRANCH = "desktop-sync-e2e-box";

let sandbox: Sandbox;
let server: RunningServer;
let browser: Browser;
let page: Page;
let vault: string;
let origin: string;
let gh: FakeGh;
// No gh at the fixed install locations is looked at: only the one on PATH counts.
const appEnv = { ORVO_QUIRN_GH_LOCATIONS: "" };

function git(cwd: string, ...args: string[]): string {
  return execFileSync("git", args, { cwd, env: sandbox.env, encoding: "utf8" });
}

const bar = () => page.getByTestId("sync-bar");
const statusLine = () => page.getByTestId("sync-status");
const main = () => page.getByTestId("main-area");

async function statusIs(text: string, timeoutMs = 15_000) {
  await statusLine().filter({ hasText: new RegExp(`^${text.replace(/[()#…]/g, "\\$&")}$`) }).waitFor({ timeout: timeoutMs });
}

async function open(server: RunningServer) {
  await page.goto(server.url);
  await page.getByTestId("sidebar").waitFor();
}

async function editAndSave(relPath: string, addition: string) {
  await page.keyboard.press("Control+K");
  await page.getByPlaceholder("Jump to a note…").fill(relPath.replace(/^.*\//, "").replace(/\.md$/, ""));
  await page.keyboard.press("Enter");
  await main().getByRole("button", { name: "Edit" }).click();
  const editor = main().locator(".cm-content");
  await editor.waitFor();
  await editor.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(addition);
  await page.keyboard.press("Control+s");
  await waitFor("the editor to close", async () => (await main().locator(".cm-content").count()) === 0);
}

beforeAll(async () => {
  sandbox = makeSandbox();
  // The user's git identity lives in their (sandboxed) home.
  writeFileSync(join(sandbox.home, ".gitconfig"), "[user]\n\tname = Jane\n\temail = jane@example.com\n[init]\n\tdefaultBranch = main\n");
  const hostname = join(sandbox.root, "bin", "hostname");
  writeFileSync(hostname, "#!/bin/sh\necho E2E_Box\n");
  chmodSync(hostname, 0o755);
  gh = installFakeGh(join(sandbox.root, "bin"), sandbox.root);

  origin = join(sandbox.root, "origin.git");
  vault = sandbox.copyVault();
  git(sandbox.root, "init", "-q", "--bare", "-b", "main", origin);
  git(vault, "init", "-q", "-b", "main");
  git(vault, "add", "-A");
  git(vault, "commit", "-q", "-m", "Demo vault");
  git(vault, "remote", "add", "origin", origin);
  git(vault, "push", "-q", "-u", "origin", "main");

  server = await startServer({ vault, sandbox, env: appEnv });
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
  sandbox?.remove();
});

describe("git sync in the browser", () => {
  it("shows the bar for a git vault and reports it up to date", async () => {
    await open(server);
    await statusIs("Up to date");
    expect(await page.getByTestId("sync-mode").textContent()).toBe("Auto-sync on save");
    expect(await page.getByTestId("sync-button").getAttribute("title")).toBe("Commit and propose for review (opens a PR)");
    // The picker knows the vault as a git clone.
    const picker = page.getByTestId("vault-picker").getByRole("button").first();
    await picker.click();
    expect(await page.getByTestId("vault-option").first().textContent()).toContain("Git · vault");
    await picker.click();
    await page.getByTestId("vault-option").first().waitFor({ state: "detached" });
    saveScreenshot("sync-up-to-date", await page.screenshot());
  });

  it("proposes an edit saved in automatic mode on the machine's review branch", async () => {
    await editAndSave("30 Sales/Pricing.md", "\nA sentence from the sync suite.\n");
    await statusIs("Syncing…");
    expect(await page.getByTestId("sync-button").isDisabled()).toBe(true);
    await statusIs("Proposed for review (PR #1)");
    saveScreenshot("sync-proposed", await page.screenshot());

    // origin's review branch carries the edit's commit; main there is untouched.
    expect(git(origin, "log", "-1", "--format=%s", BRANCH).trim()).toBe("Edit: Pricing");
    expect(git(origin, "rev-parse", BRANCH).trim()).toBe(git(vault, "rev-parse", "HEAD").trim());
    expect(git(origin, "log", "-1", "--format=%s", "main").trim()).toBe("Demo vault");
    expect(gh.pullRequests()).toEqual([
      {
        number: 1,
        head: BRANCH,
        base: "main",
        title: "Desktop edits — e2e-box",
        body: "Automated review PR from the Orvo Quirn desktop app. Merge to publish these edits; close to reject them. The branch is force-updated on every sync from this machine until merged.",
      },
    ]);
    expect(git(vault, "status", "--porcelain")).toBe("");
  });

  it("keeps the manual mode across a restart", async () => {
    await page.getByTestId("sync-mode").click();
    await page.getByTestId("sync-mode").filter({ hasText: "Manual sync" }).waitFor();
    await server.stop();
    server = await startServer({ vault, sandbox, env: appEnv });
    await open(server);
    await page.getByTestId("sync-mode").filter({ hasText: "Manual sync" }).waitFor();
    // Still ahead of origin/main: the commit went only to the review branch.
    await statusIs("1 awaiting review");

    // A save in manual mode only refreshes the status: nothing is committed.
    await editAndSave("30 Sales/Pricing.md", "Another line.\n");
    await statusIs("1 awaiting review");
    expect(git(vault, "status", "--porcelain")).toContain("Pricing.md");
    expect(git(origin, "log", "-1", "--format=%s", BRANCH).trim()).toBe("Edit: Pricing");
  });

  it("reports a sync without the GitHub CLI as failed, with what to do in the tooltip", async () => {
    gh.setInstalled(false);
    await page.getByTestId("sync-button").click();
    await statusIs("Sync failed");
    const tooltip = await page.getByTestId("sync-button").getAttribute("title");
    expect(tooltip).toBe(
      `Edits pushed to branch '${BRANCH}' but the GitHub CLI (gh) is missing, so no review PR was opened. Install it (brew install gh; gh auth login) or open the PR manually on GitHub.`,
    );
    saveScreenshot("sync-failed", await page.screenshot());
    // The edit was committed and pushed all the same.
    expect(git(origin, "log", "-1", "--format=%s", BRANCH).trim()).toBe("Manual sync from Orvo Quirn");
    expect(readFileSync(join(vault, "30 Sales/Pricing.md"), "utf8")).toContain("Another line.");
    gh.setInstalled(true);
  });
});
