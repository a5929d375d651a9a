import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { setTransport, type Args, type Transport } from "../bridge/invoke";
import type { UpdateHandleData } from "../bridge/updater";
import { UpdateBanner } from "./UpdateBanner";
import { WorkspaceApp } from "./WorkspaceApp";

const HOUR = 3_600_000;

function handle(version: string, rid = 1, body: string | null = null): UpdateHandleData {
  return { rid, version, currentVersion: "0.1.3", date: null, body, rawJson: {} };
}

/** The shell's updater and process control in memory. */
class FakeShell {
  /** What the next checks answer: a handle, null (nothing newer) or an Error (the check fails). */
  offer: UpdateHandleData | null | Error = null;
  checks = 0;
  calls: { service: string; args: Args }[] = [];
  restarts = 0;
  private progress = new Set<(p: unknown) => void>();
  private install: { resolve: () => void; reject: (e: Error) => void } | null = null;
  /** Checks whose answer the test releases by hand (when `holdChecks` is on). */
  holdChecks = false;
  private heldChecks: (() => void)[] = [];

  transport(): Transport {
    return {
      invoke: async (cmd) => {
        throw new Error("no commands here: " + cmd);
      },
      shell: async (service, args) => {
        this.calls.push({ service, args });
        switch (service) {
          case "update_check": {
            this.checks += 1;
            const answer = this.offer;
            if (this.holdChecks) await new Promise<void>((r) => this.heldChecks.push(r));
            if (answer instanceof Error) throw answer;
            return answer;
          }
          case "update_download_and_install":
            return new Promise((resolve, reject) => {
              this.install = { resolve: () => resolve(null), reject };
            });
          case "restart":
            this.restarts += 1;
            return null;
          default:
            return null;
        }
      },
      watch: (name, dispatch) => {
        if (name !== "update-progress") return () => {};
        this.progress.add(dispatch);
        return () => this.progress.delete(dispatch);
      },
      pickFolder: async () => null,
    };
  }

  async emit(event: string, data: Record<string, unknown> = {}, rid = 1) {
    await act(async () => {
      for (const d of this.progress) d({ rid, event, data });
    });
  }
  async finishInstall() {
    await act(async () => this.install?.resolve());
  }
  async failInstall(message: string) {
    await act(async () => this.install?.reject(new Error(message)));
  }
  async releaseChecks() {
    await act(async () => {
      for (const r of this.heldChecks.splice(0)) r();
    });
  }
}

let shell: FakeShell;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-12-14T09:00:00Z"));
  shell = new FakeShell();
  setTransport(shell.transport());
});

afterEach(() => {
  cleanup();
  setTransport(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Lets timers due within `ms` fire and the checks they start settle. */
async function pass(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function focusWindow() {
  await act(async () => {
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
  });
}

const banner = () => screen.queryByTestId("update-banner");
const line = () => screen.getByTestId("update-text").textContent;

describe("UpdateBanner checks", () => {
  it("shows nothing without a newer release: one check after 3 s, then every 4 hours", async () => {
    render(<UpdateBanner />);
    await pass(2_999);
    expect(shell.checks).toBe(0);
    await pass(1);
    expect(shell.checks).toBe(1);
    await pass(4 * HOUR - 3_001);
    expect(shell.checks).toBe(1);
    await pass(1);
    expect(shell.checks).toBe(2);
    await pass(8 * HOUR);
    expect(shell.checks).toBe(4);
    expect(banner()).toBeNull();
  });

  it("offers a newer release with its notes", async () => {
    shell.offer = handle("0.1.4", 1, "Faster search.");
    render(<UpdateBanner />);
    await pass(3_000);
    expect(banner()).not.toBeNull();
    expect(screen.getByText("Update available")).toBeTruthy();
    expect(line()).toBe("Orvo Quirn 0.1.4 is ready to install. Faster search.");
    expect(screen.getByRole("button", { name: "Update & restart" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Later" })).toBeTruthy();
    expect(screen.getByTitle("Dismiss")).toBeTruthy();
  });

  it("does not offer a dismissed version again for 24 hours, but offers a newer one at once", async () => {
    shell.offer = handle("0.1.4");
    render(<UpdateBanner />);
    await pass(3_000);
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    expect(banner()).toBeNull();

    // Still 0.1.4 at the checks 4 and 8 … 24 hours later: nothing.
    await pass(4 * HOUR);
    expect(shell.checks).toBe(2);
    expect(banner()).toBeNull();
    await pass(20 * HOUR);
    expect(shell.checks).toBe(7);
    expect(banner()).toBeNull();
    // The first check more than 24 hours after the dismissal offers it again.
    await pass(4 * HOUR);
    expect(line()).toBe("Orvo Quirn 0.1.4 is ready to install.");

    // Dismissing with the close button; then 0.1.5 comes out: offered at the next check.
    fireEvent.click(screen.getByTitle("Dismiss"));
    expect(banner()).toBeNull();
    shell.offer = handle("0.1.5", 2);
    await pass(4 * HOUR);
    expect(line()).toBe("Orvo Quirn 0.1.5 is ready to install.");
  });

  it("checks on focus only when the last check began at least 4 hours ago", async () => {
    render(<UpdateBanner />);
    // Before the first timed check the last check time is 0: a focus checks at once.
    await focusWindow();
    expect(shell.checks).toBe(1);
    await pass(3_000);
    expect(shell.checks).toBe(2);

    // The clock moves on while no timer fires (the computer slept).
    vi.setSystemTime(Date.now() + 3 * HOUR);
    await focusWindow();
    expect(shell.checks).toBe(2);
    vi.setSystemTime(Date.now() + 2 * HOUR);
    await focusWindow();
    expect(shell.checks).toBe(3);
    await focusWindow();
    expect(shell.checks).toBe(3);
  });

  it("writes a failed check to the console and shows nothing", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.offer = new Error("no usable update manifest: https://a.example/latest.json: Could not resolve host");
    render(<UpdateBanner />);
    await pass(3_000);
    expect(banner()).toBeNull();
    expect(logged).toHaveBeenCalledWith(
      "update check failed",
      "no usable update manifest: https://a.example/latest.json: Could not resolve host",
    );
  });

  it("drops an answer that arrives after the banner went", async () => {
    shell.offer = handle("0.1.4");
    shell.holdChecks = true;
    const { unmount } = render(<UpdateBanner />);
    await pass(3_000);
    unmount();
    await shell.releaseChecks();
    expect(banner()).toBeNull();
  });
});

describe("UpdateBanner install", () => {
  async function offered() {
    shell.offer = handle("0.1.4");
    render(<UpdateBanner />);
    await pass(3_000);
    fireEvent.click(screen.getByRole("button", { name: "Update & restart" }));
    await act(async () => {});
  }

  it("shows whole percentages of an announced size, then restarts", async () => {
    await offered();
    expect(screen.getByText("Updating…")).toBeTruthy();
    expect(line()).toBe("Downloading… — Orvo Quirn will restart automatically.");
    expect(screen.queryByTitle("Dismiss")).toBeNull();
    expect(shell.calls.find((c) => c.service === "update_download_and_install")?.args).toEqual({ rid: 1 });

    const seen: string[] = [];
    await shell.emit("Started", { contentLength: 200 });
    seen.push(line()!);
    for (let i = 0; i < 4; i++) {
      await shell.emit("Progress", { chunkLength: 50 });
      seen.push(line()!);
    }
    await shell.emit("Finished");
    seen.push(line()!);
    expect(seen.map((t) => t.replace(" — Orvo Quirn will restart automatically.", ""))).toEqual([
      "Downloading 0%",
      "Downloading 25%",
      "Downloading 50%",
      "Downloading 75%",
      "Downloading 100%",
      "Downloading 100%",
    ]);
    expect(shell.restarts).toBe(0);
    await shell.finishInstall();
    expect(shell.restarts).toBe(1);
    // The card stays as it is until the application ends.
    expect(screen.getByText("Updating…")).toBeTruthy();
  });

  it.each([
    ["an unannounced size", {}],
    ["a size of 0", { contentLength: 0 }],
  ])("reads \"Downloading…\" throughout for %s", async (_what, started) => {
    await offered();
    await shell.emit("Started", started);
    expect(line()).toBe("Downloading… — Orvo Quirn will restart automatically.");
    await shell.emit("Progress", { chunkLength: 50 });
    expect(line()).toBe("Downloading… — Orvo Quirn will restart automatically.");
    await shell.emit("Finished");
    expect(line()).toBe("Downloading… — Orvo Quirn will restart automatically.");
    await shell.finishInstall();
    expect(shell.restarts).toBe(1);
  });

  it("ignores progress of another download", async () => {
    await offered();
    await shell.emit("Started", { contentLength: 200 }, 7);
    expect(line()).toBe("Downloading… — Orvo Quirn will restart automatically.");
  });

  it("skips checks while installing, and a waiting check cannot undo the download", async () => {
    shell.offer = handle("0.1.4");
    render(<UpdateBanner />);
    await pass(3_000);
    // A focus check 4 hours on is still waiting for its answer when the install starts.
    shell.holdChecks = true;
    vi.setSystemTime(Date.now() + 4 * HOUR);
    await focusWindow();
    expect(shell.checks).toBe(2);
    fireEvent.click(screen.getByRole("button", { name: "Update & restart" }));
    await shell.releaseChecks();
    expect(screen.getByText("Updating…")).toBeTruthy();
    await pass(8 * HOUR);
    expect(shell.checks).toBe(2);
  });

  it("shows a failure, and after Dismiss the next check offers the update again", async () => {
    await offered();
    await shell.emit("Started", { contentLength: 200 });
    const message =
      "the update was not installed: its signature is not valid: the signature does not match the update";
    await shell.failInstall(message);
    expect(screen.getByText("Update failed")).toBeTruthy();
    expect(line()).toBe(message);
    expect(shell.restarts).toBe(0);
    fireEvent.click(screen.getByText("Dismiss"));
    expect(banner()).toBeNull();
    // The failure was no dismissal: the next check offers it, and checks run again.
    await pass(4 * HOUR);
    expect(shell.checks).toBe(2);
    expect(line()).toBe("Orvo Quirn 0.1.4 is ready to install.");
  });
});

describe("UpdateBanner in the workspace", () => {
  it("never checks on the welcome screen", async () => {
    const transport = shell.transport();
    setTransport({
      ...transport,
      invoke: async (cmd) => {
        if (cmd === "get_settings") return { vaults: [], active: null, sync_mode: null };
        throw new Error("unexpected " + cmd);
      },
    });
    shell.offer = handle("0.1.4");
    render(<WorkspaceApp updateBanner={<UpdateBanner />} />);
    await pass(0);
    expect(screen.getByText("Welcome to Orvo Quirn")).toBeTruthy();
    await pass(5 * HOUR);
    await focusWindow();
    expect(shell.checks).toBe(0);
    expect(banner()).toBeNull();
  });
});
