import { describe, expect, it } from "vitest";
import { decideMilestone, milestoneFlagId, milestoneRung, type MilestoneInput } from "./milestone";
import { MOMENT_KINDS, momentKind } from "./moments";

describe("milestoneRung", () => {
  it.each([
    [0, false, true, 0],
    [3, true, true, 0],
    [3, true, false, 0],
    [3, false, true, 2],
    [2, false, true, 2],
    [1, false, true, 1],
    [3, false, false, 1],
    [1, false, false, 1],
  ])("dial %i, reduced %s, accent %s → rung %i", (dial, reduced, accent, rung) => {
    expect(milestoneRung(dial, reduced, accent)).toBe(rung);
  });
});

describe("decideMilestone", () => {
  const now = 100_000;
  const base: MilestoneInput = { oncePer: "id", rung: 2, stored: false, now, lastBurst: null };
  it.each<[string, Partial<MilestoneInput>, { rung: number; celebrate: boolean; store: boolean; recordBurst: boolean }]>([
    ["a first accented milestone bursts", {}, { rung: 2, celebrate: true, store: true, recordBurst: true }],
    ["a burst 3999 ms ago lowers it to a tick", { lastBurst: now - 3999 }, { rung: 1, celebrate: true, store: true, recordBurst: false }],
    ["a burst 4000 ms ago does not", { lastBurst: now - 4000 }, { rung: 2, celebrate: true, store: true, recordBurst: true }],
    ["a stored milestone shows rung 0 and does nothing", { stored: true }, { rung: 0, celebrate: false, store: false, recordBurst: false }],
    ["rung 1 celebrates without a burst", { rung: 1 }, { rung: 1, celebrate: true, store: true, recordBurst: false }],
    ["rung 0 is stored but not celebrated", { rung: 0 }, { rung: 0, celebrate: false, store: true, recordBurst: false }],
    ["'always' ignores the flag and the burst spacing", { oncePer: "always", stored: true, lastBurst: now - 10 }, { rung: 2, celebrate: true, store: false, recordBurst: true }],
    ["'always' at rung 0 does nothing", { oncePer: "always", rung: 0 }, { rung: 0, celebrate: false, store: false, recordBurst: false }],
  ])("%s", (_name, change, expected) => {
    expect(decideMilestone({ ...base, ...change })).toEqual(expected);
  });

  it("names the flag by id, or by kind without one", () => {
    expect(milestoneFlagId("first-vault", "capability-unlocked")).toBe("first-vault");
    expect(milestoneFlagId(undefined, "time-saved")).toBe("time-saved");
    expect(milestoneFlagId("", "time-saved")).toBe("time-saved");
  });
});

describe("moment kinds", () => {
  it("knows the five kinds and accents only the exceptional one", () => {
    expect(Object.keys(MOMENT_KINDS)).toEqual([
      "time-saved",
      "capability-unlocked",
      "decision-improved",
      "experience-improved",
      "exceptional-recognised",
    ]);
    expect(Object.values(MOMENT_KINDS).filter((k) => k.accent).map((k) => k.key)).toEqual(["exceptional-recognised"]);
    expect(momentKind("capability-unlocked").title).toBe("Capability unlocked");
  });

  it.each(["nope", "toString", "__proto__", ""])("raises a programming error for %j", (key) => {
    expect(() => momentKind(key)).toThrow(new Error(`[amp] unknown MOMENT_KIND "${key}"`));
  });
});
