// @vitest-environment node
// The interface's command wrappers against the backend's own command table, read from
// the built program (`orvo-quirn --list-commands`), so the two cannot drift apart:
// every wrapper must name a command the backend has and send exactly its argument keys.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { commandApi } from "./commands";
import { setTransport, type Args } from "./invoke";

interface BackendCommand {
  name: string;
  args: string[];
}

const binary = process.env.ORVO_QUIRN_BIN ?? fileURLToPath(new URL("../../build/orvo-quirn", import.meta.url));
const built = existsSync(binary);
if (!built) {
  console.warn(
    `command table check skipped: ${binary} is not built (scripts/build makes it; scripts/test always builds first)`,
  );
}

/** What each wrapper sends, found by calling it with placeholder arguments. */
async function wrapperCalls(): Promise<{ op: string; cmd: string; keys: string[] }[]> {
  const out: { op: string; cmd: string; keys: string[] }[] = [];
  let last: { cmd: string; args: Args } | null = null;
  setTransport({
    invoke: async (cmd, args) => {
      last = { cmd, args };
      return null;
    },
    shell: async () => null,
    watch: () => () => {},
    pickFolder: async () => null,
  });
  for (const [op, fn] of Object.entries(commandApi) as [string, (...a: unknown[]) => Promise<unknown>][]) {
    last = null;
    await fn(...Array.from({ length: fn.length }, (_, i) => "arg" + i));
    const sent = last as { cmd: string; args: Args } | null;
    if (sent === null) throw new Error(`commandApi.${op} sent no command`);
    out.push({ op, cmd: sent.cmd, keys: Object.keys(sent.args).sort() });
  }
  return out;
}

describe.skipIf(!built)("commandApi against the backend's command table", () => {
  let backend: BackendCommand[];

  beforeAll(() => {
    backend = JSON.parse(execFileSync(binary, ["--list-commands"], { encoding: "utf8" })) as BackendCommand[];
  });
  afterEach(() => setTransport(null));

  it("lists the backend's commands with their argument keys", () => {
    // A known pair, so that an empty or malformed listing cannot pass the check below.
    expect(backend).toContainEqual({ name: "write_note", args: ["absPath", "content"] });
  });

  it("wraps only the backend's commands, each with the command's argument keys", async () => {
    const byName = new Map(backend.map((c) => [c.name, [...c.args].sort()]));
    const problems: string[] = [];
    for (const { op, cmd, keys } of await wrapperCalls()) {
      const want = byName.get(cmd);
      if (want === undefined) problems.push(`commandApi.${op} calls "${cmd}", which the backend does not have`);
      else if (JSON.stringify(want) !== JSON.stringify(keys))
        problems.push(`commandApi.${op} sends ${JSON.stringify(keys)} to "${cmd}", which takes ${JSON.stringify(want)}`);
    }
    expect(problems).toEqual([]);
  });
});
