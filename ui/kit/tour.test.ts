import { describe, expect, it } from "vitest";
import { nextStep, placeTourCard, previousStep, sameBox, spotlightBox, type Box } from "./tour";

const VIEW = { width: 1200, height: 800 };

describe("placeTourCard", () => {
  const cases: [string, Box | null, number, { width: number; height: number }, { left: number; top: number; side: string }][] = [
    ["right of the target, aligned with its top", { left: 100, top: 100, width: 200, height: 40 }, 200, VIEW, { left: 314, top: 100, side: "right" }],
    ["right when it fits exactly", { left: 0, top: 300, width: 832, height: 40 }, 200, VIEW, { left: 846, top: 300, side: "right" }],
    ["below a target at the right edge, pushed inside", { left: 1000, top: 100, width: 180, height: 40 }, 200, VIEW, { left: 846, top: 154, side: "below" }],
    ["above when there is no room below", { left: 1000, top: 650, width: 180, height: 40 }, 200, VIEW, { left: 846, top: 436, side: "above" }],
    ["above with the measured height", { left: 900, top: 400, width: 200, height: 40 }, 400, VIEW, { left: 846, top: 14, side: "above" }],
    ["above but kept 14 px from the top", { left: 1000, top: 60, width: 180, height: 700 }, 200, VIEW, { left: 846, top: 14, side: "above" }],
    ["right of a low target, pushed up", { left: 20, top: 700, width: 100, height: 40 }, 200, VIEW, { left: 134, top: 586, side: "right" }],
    ["below a target hanging off the left edge", { left: -50, top: 100, width: 1200, height: 40 }, 200, VIEW, { left: 14, top: 154, side: "below" }],
    ["centred without a spotlight", null, 200, VIEW, { left: 430, top: 300, side: "centre" }],
    ["centred but never above or left of the margin", null, 200, { width: 300, height: 150 }, { left: 14, top: 14, side: "centre" }],
  ];
  it.each(cases)("%s", (_name, spot, height, viewport, expected) => {
    expect(placeTourCard(spot, height, viewport)).toEqual(expected);
  });
});

describe("spotlight", () => {
  it("grows the target's box by 8 px on each side, rounded", () => {
    expect(spotlightBox({ left: 10.4, top: 20.6, width: 100.2, height: 30 })).toEqual({ left: 2, top: 13, width: 116, height: 46 });
  });

  it("compares boxes by value", () => {
    const a = { left: 1, top: 2, width: 3, height: 4 };
    expect(sameBox(a, { ...a })).toBe(true);
    expect(sameBox(a, { ...a, height: 5 })).toBe(false);
    expect(sameBox(null, null)).toBe(true);
    expect(sameBox(a, null)).toBe(false);
  });
});

describe("steps", () => {
  it.each([
    [0, 3, 1],
    [2, 3, 2],
    [0, 1, 0],
  ])("next from %i of %i is %i", (index, count, expected) => {
    expect(nextStep(index, count)).toBe(expected);
  });

  it("back stops at the first step", () => {
    expect(previousStep(2)).toBe(1);
    expect(previousStep(0)).toBe(0);
  });
});
