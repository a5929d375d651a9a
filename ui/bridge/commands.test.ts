import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { commandApi, loadVaultStreamed } from "./commands";
import { setTransport, type Args, type Transport } from "./invoke";
import { VaultHandle } from "./vault_handle";

interface Call {
  cmd: string;
  args: Args;
}

let calls: Call[];
let reply: unknown;

beforeEach(() => {
  calls = [];
  reply = null;
  const fake: Transport = {
    invoke: async (cmd, args) => {
      calls.push({ cmd, args });
      return reply;
    },
    shell: async () => null,
    watch: () => () => {},
    pickFolder: async () => null,
  };
  setTransport(fake);
});

afterEach(() => setTransport(null));

describe("commandApi", () => {
  // Each operation must reach its command with exactly these keys: the backend rejects
  // a missing or misspelt key, so a typo here breaks the feature outright.
  const table: [string, () => Promise<unknown>, string, Args][] = [
    ["getSettings", () => commandApi.getSettings(), "get_settings", {}],
    ["addVault", () => commandApi.addVault("Acme", "/v/acme"), "add_vault", { name: "Acme", path: "/v/acme" }],
    ["setActiveVault", () => commandApi.setActiveVault("/v/acme/"), "set_active_vault", { path: "/v/acme/" }],
    ["removeVault", () => commandApi.removeVault("/v/acme"), "remove_vault", { path: "/v/acme" }],
    ["isGitRepo", () => commandApi.isGitRepo("/v/acme"), "is_git_repo", { path: "/v/acme" }],
    ["setSyncMode", () => commandApi.setSyncMode("manual"), "set_sync_mode", { mode: "manual" }],
    ["gitStatus", () => commandApi.gitStatus("/v/acme"), "git_status", { path: "/v/acme" }],
    [
      "gitSync",
      () => commandApi.gitSync("/v/acme", "Edit: Plan", false),
      "git_sync",
      { path: "/v/acme", message: "Edit: Plan", push: false },
    ],
    ["loadVault", () => commandApi.loadVault("/v/acme"), "load_vault", { vaultPath: "/v/acme" }],
    [
      "openingNote",
      () => commandApi.openingNote("/v/acme", "Orvo Business Map\nHome"),
      "opening_note",
      { vaultPath: "/v/acme", links: "Orvo Business Map\nHome" },
    ],
    ["listNotes", () => commandApi.listNotes("/v/acme"), "list_notes", { vaultPath: "/v/acme" }],
    ["vaultChanges", () => commandApi.vaultChanges("/v/acme", "12"), "vault_changes", { vaultPath: "/v/acme", since: "12" }],
    ["readNote", () => commandApi.readNote("/v/acme/a.md"), "read_note", { absPath: "/v/acme/a.md" }],
    [
      "writeNote",
      () => commandApi.writeNote("/v/acme/a.md", "# A\n"),
      "write_note",
      { absPath: "/v/acme/a.md", content: "# A\n" },
    ],
    [
      "readAsset",
      () => commandApi.readAsset("/v/acme", "img/logo.png"),
      "read_asset",
      { vaultPath: "/v/acme", target: "img/logo.png" },
    ],
    ["startWatch", () => commandApi.startWatch("/v/acme"), "start_watch", { vaultPath: "/v/acme" }],
    ["resolveLocalModel", () => commandApi.resolveLocalModel("llama3.2:3b"), "resolve_local_model", { model: "llama3.2:3b" }],
    ["getGatewayKey", () => commandApi.getGatewayKey(), "get_gateway_key", {}],
    ["setGatewayKey", () => commandApi.setGatewayKey("k-1"), "set_gateway_key", { key: "k-1" }],
    ["deleteGatewayKey", () => commandApi.deleteGatewayKey(), "delete_gateway_key", {}],
  ];

  it.each(table)("%s sends its command with the exact argument keys", async (_name, call, cmd, args) => {
    await call();
    expect(calls).toEqual([{ cmd, args }]);
  });

  it("loads the list as one reply where the transport has no streaming route", async () => {
    reply = [{ rel_path: "a.md", abs_path: "/v/a.md", name: "a", content: "x" }];
    expect(await loadVaultStreamed("/v/acme")).toEqual(reply);
    expect(calls).toEqual([{ cmd: "load_vault", args: { vaultPath: "/v/acme" } }]);
  });

  it("covers every operation", () => {
    expect(Object.keys(commandApi).sort()).toEqual(table.map(([name]) => name).sort());
  });

  it("passes the backend's result through unchanged", async () => {
    reply = [{ rel_path: "a.md", abs_path: "/v/a.md", name: "a", content: "x" }];
    await expect(commandApi.loadVault("/v")).resolves.toEqual(reply);
  });
});

describe("VaultHandle", () => {
  it("forwards each operation with its root where the command needs one", async () => {
    const handle = new VaultHandle("/v/acme/");
    expect(handle.root).toBe("/v/acme/");
    await handle.load();
    await handle.read("/v/acme/a.md");
    await handle.write("/v/acme/a.md", "body");
    await handle.asset("../logo.png");
    expect(calls).toEqual([
      { cmd: "load_vault", args: { vaultPath: "/v/acme/" } },
      { cmd: "read_note", args: { absPath: "/v/acme/a.md" } },
      { cmd: "write_note", args: { absPath: "/v/acme/a.md", content: "body" } },
      { cmd: "read_asset", args: { vaultPath: "/v/acme/", target: "../logo.png" } },
    ]);
  });
});
