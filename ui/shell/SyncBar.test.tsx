import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { SyncBar, syncLine } from "./SyncBar";
import type { SyncState } from "./sync_seam";

afterEach(cleanup);

const HINT = "Commit and propose for review (opens a PR)";

describe("the status line", () => {
  it.each<[string, SyncState, string, string]>([
    ["syncing wins over everything", { phase: "syncing", ahead: 3, dirty: true, message: "x" }, "syncing", "Syncing…"],
    ["an error wins over counts", { phase: "error", ahead: 2, dirty: true, message: "boom" }, "error", "Sync failed"],
    ["ahead with a proposal message", { phase: "idle", ahead: 1, dirty: true, message: "Proposed for review (PR #7)" }, "ahead", "Proposed for review (PR #7)"],
    ["ahead with another message", { phase: "idle", ahead: 2, dirty: false, message: "Up to date — nothing to propose" }, "ahead", "2 awaiting review"],
    ["ahead without a message", { phase: "idle", ahead: 4, dirty: false }, "ahead", "4 awaiting review"],
    ["dirty, nothing ahead", { phase: "idle", ahead: 0, dirty: true }, "dirty", "Unsaved changes"],
    ["ok with a message", { phase: "ok", ahead: 0, dirty: false, message: "Up to date — nothing to propose" }, "ok", "Up to date — nothing to propose"],
    ["ok with an empty message", { phase: "ok", ahead: 0, dirty: false, message: "" }, "ok", "Up to date"],
    ["idle keeps a message out of the line", { phase: "idle", ahead: 0, dirty: false, message: "Committed locally" }, "ok", "Up to date"],
  ])("%s", (_label, state, kind, text) => {
    expect(syncLine(state)).toEqual({ kind, text });
    render(<SyncBar mode="auto" state={state} onSync={() => {}} onToggleMode={() => {}} />);
    const line = screen.getByTestId("sync-status");
    expect(line.dataset.kind).toBe(kind);
    expect(line.textContent).toBe(text);
  });
});

describe("SyncBar", () => {
  it("carries the last error in the Sync button's tooltip after a refresh shows counts", () => {
    const error = "Edits pushed to branch 'desktop-sync-vm' but the GitHub CLI (gh) is missing";
    render(<SyncBar mode="auto" state={{ phase: "idle", ahead: 2, dirty: false, message: error }} onSync={() => {}} onToggleMode={() => {}} />);
    expect(screen.getByTestId("sync-status").textContent).toBe("2 awaiting review");
    expect(screen.getByTestId("sync-button").getAttribute("title")).toBe(error);
  });

  it.each<[string, SyncState, string]>([
    ["no message", { phase: "idle", ahead: 0, dirty: false }, HINT],
    ["an empty error", { phase: "error", ahead: 0, dirty: false, message: "" }, HINT],
    ["an error text", { phase: "error", ahead: 0, dirty: false, message: "fatal: no remote" }, "fatal: no remote"],
  ])("the Sync tooltip with %s", (_label, state, title) => {
    render(<SyncBar mode="auto" state={state} onSync={() => {}} onToggleMode={() => {}} />);
    expect(screen.getByTestId("sync-button").getAttribute("title")).toBe(title);
  });

  it("disables Sync while syncing and calls onSync with no argument otherwise", () => {
    const onSync = vi.fn();
    const { rerender } = render(
      <SyncBar mode="auto" state={{ phase: "syncing", ahead: 0, dirty: false }} onSync={onSync} onToggleMode={() => {}} />,
    );
    const button = screen.getByTestId("sync-button") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    fireEvent.click(button);
    expect(onSync).not.toHaveBeenCalled();
    rerender(<SyncBar mode="auto" state={{ phase: "idle", ahead: 0, dirty: false }} onSync={onSync} onToggleMode={() => {}} />);
    expect(button.disabled).toBe(false);
    expect(button.textContent).toBe("Sync");
    fireEvent.click(button);
    expect(onSync).toHaveBeenCalledWith();
  });

  it.each([
    ["auto", "Auto-sync on save", "bg-emerald-500"],
    ["manual", "Manual sync", "bg-slate-400"],
  ] as const)("the %s mode switch reads %j and toggles", (mode, label, dot) => {
    const onToggleMode = vi.fn();
    render(<SyncBar mode={mode} state={{ phase: "idle", ahead: 0, dirty: false }} onSync={() => {}} onToggleMode={onToggleMode} />);
    const toggle = screen.getByTestId("sync-mode");
    expect(toggle.textContent).toBe(label);
    expect(toggle.getAttribute("title")).toBe("Toggle automatic syncing on save");
    expect(toggle.querySelector("span")!.className).toContain(dot);
    fireEvent.click(toggle);
    expect(onToggleMode).toHaveBeenCalledTimes(1);
  });
});
