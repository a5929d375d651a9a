import { describe, expect, it, vi } from "vitest";
import type { GitStatus, SyncResult } from "../bridge/types";
import { BridgeError } from "../bridge/invoke";
import { createSyncController, type SyncApi } from "./sync_controller";
import { INITIAL_SYNC_STATE, type SyncHost, type SyncMode, type SyncState } from "./sync_seam";

/** A promise whose settling the test decides. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function status(ahead: number, dirty: boolean): GitStatus {
  return { dirty, ahead, behind: 0, has_upstream: true };
}

/** A shell stand-in that applies updates the way the reducer does, in order. */
function makeHost(init: Partial<{ active: string | null; git: string[]; mode: SyncMode; state: SyncState }> = {}) {
  const shell = {
    active: init.active === undefined ? "/v" : init.active,
    git: new Set(init.git ?? ["/v"]),
    mode: init.mode ?? ("auto" as SyncMode),
    state: init.state ?? INITIAL_SYNC_STATE,
    history: [] as SyncState[],
  };
  const host: SyncHost = {
    current: () => ({ activeVault: shell.active, gitVaults: shell.git, mode: shell.mode, state: shell.state }),
    setState: (update) => {
      shell.state = update(shell.state);
      shell.history.push(shell.state);
    },
    setMode: (mode) => {
      shell.mode = mode;
    },
  };
  return { shell, host };
}

function fakeApi(overrides: Partial<SyncApi> = {}): SyncApi & { calls: unknown[][] } {
  const calls: unknown[][] = [];
  return {
    calls,
    gitStatus: vi.fn(async (path: string) => {
      calls.push(["gitStatus", path]);
      return status(0, false);
    }),
    gitSync: vi.fn(async (path: string, message: string, push: boolean) => {
      calls.push(["gitSync", path, message, push]);
      return { committed: true, pushed: true, message: "Proposed for review (PR #7)" };
    }),
    setSyncMode: vi.fn(async (mode: SyncMode) => {
      calls.push(["setSyncMode", mode]);
      return null;
    }),
    ...overrides,
  };
}

describe("refreshStatus", () => {
  it("takes ahead and dirty from the answer, goes idle and keeps the last message", async () => {
    const { shell, host } = makeHost({ state: { phase: "error", ahead: 0, dirty: false, message: "no route to host" } });
    const api = fakeApi({ gitStatus: async () => status(2, true) });
    await createSyncController(host, api).refreshStatus("/v");
    expect(shell.state).toEqual({ phase: "idle", ahead: 2, dirty: true, message: "no route to host" });
  });

  it("drops an answer that arrives while a sync runs", async () => {
    const answer = deferred<GitStatus>();
    const { shell, host } = makeHost();
    const ctl = createSyncController(host, fakeApi({ gitStatus: () => answer.promise }));
    const refresh = ctl.refreshStatus("/v");
    shell.state = { ...shell.state, phase: "syncing" };
    answer.resolve(status(5, true));
    await refresh;
    expect(shell.state).toEqual({ phase: "syncing", ahead: 0, dirty: false });
  });

  it("changes nothing when the status call fails", async () => {
    const before: SyncState = { phase: "ok", ahead: 1, dirty: true, message: "m" };
    const { shell, host } = makeHost({ state: before });
    await createSyncController(host, fakeApi({ gitStatus: async () => Promise.reject(new BridgeError("x")) })).refreshStatus("/v");
    expect(shell.state).toBe(before);
  });
});

describe("startSync", () => {
  it("proposes with the given message, shows syncing, then the result, then refreshes the same vault", async () => {
    const answer = deferred<SyncResult>();
    const { shell, host } = makeHost({ state: { phase: "idle", ahead: 0, dirty: true } });
    const api = fakeApi({
      gitSync: vi.fn(() => answer.promise),
      gitStatus: vi.fn(async () => status(1, false)),
    });
    const run = createSyncController(host, api).startSync(true, "Edit: Weekly Scorecard");
    expect(shell.state).toEqual({ phase: "syncing", ahead: 0, dirty: true });
    shell.active = "/other"; // the user switches vault while the sync runs
    answer.resolve({ committed: true, pushed: true, message: "Proposed for review (PR #12)" });
    await run;
    expect(api.gitSync).toHaveBeenCalledWith("/v", "Edit: Weekly Scorecard", true);
    expect(api.gitStatus).toHaveBeenCalledWith("/v");
    expect(shell.history).toEqual([
      { phase: "syncing", ahead: 0, dirty: true },
      { phase: "ok", ahead: 0, dirty: false, message: "Proposed for review (PR #12)" },
      { phase: "idle", ahead: 1, dirty: false, message: "Proposed for review (PR #12)" },
    ]);
  });

  it("uses the default message when none is given", async () => {
    const { host } = makeHost();
    const api = fakeApi();
    await createSyncController(host, api).startSync(true, "");
    expect(api.gitSync).toHaveBeenCalledWith("/v", "Update from Orvo Quirn", true);
  });

  it("on failure keeps ahead and dirty and shows the backend's text", async () => {
    const { shell, host } = makeHost({ state: { phase: "idle", ahead: 2, dirty: true, message: "old" } });
    const text = "Edits pushed to branch 'desktop-sync-vm' but the GitHub CLI (gh) is missing, …";
    const api = fakeApi({ gitSync: async () => Promise.reject(new BridgeError(text)) });
    await createSyncController(host, api).startSync(true, "Manual sync from Orvo Quirn");
    expect(shell.state).toEqual({ phase: "error", ahead: 2, dirty: true, message: text });
    expect(api.gitStatus).not.toHaveBeenCalled();
  });

  it.each([
    ["no active vault", { active: null }],
    ["an active vault that is not a repository", { git: ["/elsewhere"] }],
  ])("does nothing with %s", async (_label, init) => {
    const { shell, host } = makeHost(init);
    const api = fakeApi();
    await createSyncController(host, api).startSync(true, "m");
    expect(api.calls).toEqual([]);
    expect(shell.history).toEqual([]);
  });

  it("lets two syncs run; each answer sets the state when it arrives", async () => {
    const first = deferred<SyncResult>();
    const second = deferred<SyncResult>();
    const answers = [first, second];
    const { shell, host } = makeHost();
    const refresh = deferred<GitStatus>();
    const ctl = createSyncController(host, fakeApi({ gitSync: () => answers.shift()!.promise, gitStatus: () => refresh.promise }));
    const a = ctl.startSync(true, "Edit: A");
    const b = ctl.startSync(true, "Edit: B");
    first.resolve({ committed: true, pushed: true, message: "Proposed for review (PR #3)" });
    await Promise.resolve();
    await Promise.resolve();
    expect(shell.state.phase).toBe("ok");
    second.reject(new BridgeError("push refused"));
    refresh.resolve(status(1, false));
    await Promise.all([a, b]);
    expect(shell.state).toEqual({ phase: "idle", ahead: 1, dirty: false, message: "push refused" });
  });
});

describe("toggleSyncMode", () => {
  it.each<[SyncMode, SyncMode]>([
    ["auto", "manual"],
    ["manual", "auto"],
  ])("%s becomes %s and is stored", async (from, to) => {
    const { shell, host } = makeHost({ mode: from });
    const api = fakeApi();
    await createSyncController(host, api).toggleSyncMode();
    expect(shell.mode).toBe(to);
    expect(api.setSyncMode).toHaveBeenCalledWith(to);
  });

  it("keeps the new mode when storing it fails", async () => {
    const { shell, host } = makeHost({ mode: "auto" });
    const api = fakeApi({ setSyncMode: async () => Promise.reject(new BridgeError("Permission denied (os error 13)")) });
    await expect(createSyncController(host, api).toggleSyncMode()).resolves.toBeUndefined();
    expect(shell.mode).toBe("manual");
  });
});
