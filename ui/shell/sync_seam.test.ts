import { describe, expect, it } from "vitest";
import { syncCallFor, syncModeFromSettings, type SyncContext, type SyncMoment } from "./sync_seam";

describe("syncModeFromSettings", () => {
  it.each([
    ["manual", "manual"],
    ["Manual", "auto"],
    ["auto", "auto"],
    [null, "auto"],
    [undefined, "auto"],
    ["", "auto"],
  ])("%j reads as %j", (stored, mode) => {
    expect(syncModeFromSettings(stored)).toBe(mode);
  });
});

describe("syncCallFor", () => {
  const git: SyncContext = { activeVault: "/v", gitVaults: new Set(["/v"]), mode: "auto" };
  const saved: SyncMoment = { kind: "note-saved", noteName: "Weekly Scorecard" };

  it.each<[string, SyncMoment, SyncContext, ReturnType<typeof syncCallFor>]>([
    ["refresh on a vault change", { kind: "vault-changed" }, git, { op: "refresh", path: "/v" }],
    ["manual sync from the bar", { kind: "sync-pressed" }, git, { op: "sync", push: true, message: "Manual sync from Orvo Quirn" }],
    ["sync after a save in auto mode", saved, git, { op: "sync", push: true, message: "Edit: Weekly Scorecard" }],
    ["refresh after a save in manual mode", saved, { ...git, mode: "manual" }, { op: "refresh", path: "/v" }],
    ["nothing for a vault that is not a repository", saved, { ...git, gitVaults: new Set(["/other"]) }, null],
    ["nothing without an active vault", { kind: "vault-changed" }, { ...git, activeVault: null }, null],
  ])("%s", (_label, moment, ctx, expected) => {
    expect(syncCallFor(moment, ctx)).toEqual(expected);
  });
});
