import { describe, expect, it } from "vitest";
import { SIDEBAR_VIEWS, VIEWS, sidebarActiveView, viewEntry } from "./view_registry";

describe("view registry", () => {
  it("names each view once and puts seven of them in the sidebar, folder excluded", () => {
    const ids = VIEWS.map((v) => v.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(SIDEBAR_VIEWS.map((v) => v.id)).toEqual([
      "cockpit",
      "chat",
      "tags",
      "dashboards",
      "people",
      "reviews",
      "housekeeping",
    ]);
    expect(viewEntry("folder")?.sidebar).toBe(false);
    expect(viewEntry("note")).toBeUndefined();
  });

  it.each([
    ["chat", "chat"],
    ["housekeeping", "housekeeping"],
    ["note", null],
    ["folder", null],
  ] as const)("sidebar marks %j as %j", (view, expected) => {
    expect(sidebarActiveView(view)).toBe(expected);
  });
});
