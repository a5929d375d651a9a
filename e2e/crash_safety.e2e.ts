// The program killed at random moments while it writes a note or the settings: every
// file it writes is, afterwards, either its old or its new content — never a mix, never
// cut short, never missing.
import { spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { binaryPath } from "./lib/paths";
import { makeSandbox, type Sandbox } from "./lib/sandbox";

// Kills per file kind: 240 in all.
const KILLS = Number(process.env.OQ_CRASH_KILLS ?? 120);

let box: Sandbox;
beforeAll(() => {
  box = makeSandbox();
});
afterAll(() => box.remove());

interface Run {
  /** Milliseconds from start to exit when not killed. */
  ms: number;
  killed: boolean;
}

/** Runs one command through the command line; kills it after `killAfterMs` when given. */
function invoke(command: string, args: unknown, killAfterMs?: number): Promise<Run> {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(binaryPath, ["--invoke", command, JSON.stringify(args)], { env: box.env, stdio: "ignore" });
    let timer: NodeJS.Timeout | undefined;
    if (killAfterMs !== undefined) timer = setTimeout(() => child.kill("SIGKILL"), killAfterMs);
    child.on("error", reject);
    child.on("exit", (_code, signal) => {
      clearTimeout(timer);
      resolve({ ms: performance.now() - started, killed: signal === "SIGKILL" });
    });
  });
}

/** Kills `command` at spread-out moments of its usual run time; checks after each kill. */
async function killRepeatedly(command: string, argsFor: (i: number) => unknown, check: (i: number) => void) {
  const usual = Math.min((await invoke(command, argsFor(0))).ms, (await invoke(command, argsFor(0))).ms);
  check(0);
  let killed = 0;
  for (let i = 1; killed < KILLS && i < KILLS * 4; i++) {
    // Half of the kills spread over the whole run, half close to its end, where the write happens.
    const at = i % 2 ? Math.random() * usual : usual * (0.85 + Math.random() * 0.2);
    const run = await invoke(command, argsFor(i), at);
    if (run.killed) killed++;
    check(i);
  }
  return killed;
}

describe("killed while writing", () => {
  it("leaves a note with either its old or its new text", async () => {
    const vault = box.copyVault();
    const note = join(vault, "crash-note.md");
    // Large texts that differ everywhere, so a partial or mixed file is never mistaken for one of them.
    const texts = ["A", "B"].map((c) => `# ${c}\n` + `${c}${"-".repeat(63)}\n`.repeat(1500));
    writeFileSync(note, texts[0]);
    let current = new Set([texts[0]]);
    const killed = await killRepeatedly(
      "write_note",
      (i) => ({ absPath: note, content: texts[i % 2] }),
      (i) => {
        const now = readFileSync(note, "utf8");
        expect(current.has(now) || now === texts[i % 2], `after attempt ${i}`).toBe(true);
        current = new Set([now]);
      },
    );
    expect(killed).toBeGreaterThanOrEqual(KILLS);
    // Kills that landed inside a write leave the writer's temporary file behind.
    const midWrite = readdirSync(vault).filter((f) => f.startsWith(".crash-note.md.")).length;
    console.log(`write_note: ${killed} kills, ${midWrite} of them during the write itself`);
  }, 300_000);

  it("leaves the settings file readable with the old or the new vault list", async () => {
    const settings = join(box.env.XDG_CONFIG_HOME!, "digital.orvo.quirn", "settings.json");
    const seen: string[][] = [];
    const killed = await killRepeatedly(
      "add_vault",
      (i) => ({ name: `Vault ${i}`, path: `/tmp/oq-crash-vault-${i}` }),
      (i) => {
        if (!existsSync(settings)) return expect(i, "the settings file vanished").toBe(0);
        const paths = (JSON.parse(readFileSync(settings, "utf8")).vaults as { path: string }[]).map((v) => v.path);
        const last = seen[seen.length - 1] ?? [];
        // Either unchanged, or exactly one vault more than before.
        expect(paths.length === last.length || paths.length === last.length + 1, `after attempt ${i}`).toBe(true);
        expect(paths.slice(0, last.length)).toEqual(last);
        seen.push(paths);
      },
    );
    expect(killed).toBeGreaterThanOrEqual(KILLS);
  }, 300_000);
});
