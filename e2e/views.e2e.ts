// The vault views as a new user meets them, in a real browser against browser mode with
// a copy of the demo vault: each view opened from the sidebar, its key texts and numbers,
// a click through to a note from each, the cockpit's tabs, the tag toggle and a folder's
// breadcrumbs. The page's clock stands at noon UTC on 14 December 2026 (that day in all
// but the farthest time zones), the week the demo vault's reviews are written around, so
// its overdue / soon / upcoming buckets stay the same whatever day the suite runs. Screenshots land in build/screenshots/.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Locator, Page } from "playwright-core";
import { launchChromium } from "./lib/chromium";
import { makeSandbox, markdownFiles, type Sandbox } from "./lib/sandbox";
import { saveScreenshot } from "./lib/screenshots";
import { startServer, type RunningServer } from "./lib/server";
import { waitFor } from "./lib/wait";

let sandbox: Sandbox;
let server: RunningServer;
let browser: Browser;
let page: Page;

const main = () => page.getByTestId("main-area");
const viewButton = (view: string) => page.getByTestId("sidebar").locator(`nav [data-view="${view}"]`);

async function textOf(loc: Locator): Promise<string> {
  return ((await loc.textContent()) ?? "").trim();
}

async function until(what: string, probe: () => Promise<boolean>, timeoutMs = 10_000) {
  await waitFor(what, async () => (await probe()) || undefined, timeoutMs, 100);
}

async function shot(name: string) {
  saveScreenshot("views-" + name, await page.screenshot());
}

async function openView(view: string, testId: string): Promise<Locator> {
  await viewButton(view).click();
  const loc = page.getByTestId(testId);
  await loc.waitFor();
  return loc;
}

/** Waits for the note page of the note titled so. */
async function noteOpened(title: string) {
  const h1 = main().locator("h1").first();
  await until(`the note "${title}"`, async () => (await h1.count()) > 0 && (await textOf(h1)) === title);
}

beforeAll(async () => {
  sandbox = makeSandbox();
  server = await startServer({ sandbox });
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.clock.setFixedTime(new Date("2026-12-14T12:00:00Z"));
  // A returning user: the welcome card was dismissed in an earlier run.
  await page.addInitScript(() => localStorage.setItem("amp:welcome:quirn-home", "dismissed"));
  await page.goto(server.url);
  await page.getByTestId("workspace").waitFor();
  await until("the notes to load", async () => (await textOf(page.getByTestId("note-count"))).endsWith("notes"));
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
  sandbox?.remove();
});

describe("vault views in the browser", () => {
  it("shows the Business OS cockpit and its alignment tab", async () => {
    const view = await openView("cockpit", "view-cockpit");
    expect(await textOf(view.locator("h1"))).toBe("Business OS");
    expect(await textOf(view.getByTestId("purpose"))).toBe(
      "Give every small accounting firm the calm of a firm ten times its size.",
    );
    expect(await textOf(view.getByTestId("promise"))).toBe("“Live in 14 days, or your first quarter is on us.”");
    expect(await view.getByTestId("exceptional").locator("span").allTextContents()).toEqual([
      "Calm at month-end",
      "Clear answers in one reply",
      "Quick to go live",
      "Kind under pressure",
    ]);
    const tile = (label: string) => textOf(view.getByTestId("tile-" + label));
    expect(await tile("Company Rocks")).toBe("6Company Rocks");
    expect(await tile("Team members")).toBe("9Team members");
    expect(await tile("Clients")).toBe("7Clients");
    expect(await tile("Reviews due")).toBe("13Reviews due");
    expect(await view.getByTestId("tile-Reviews due").getAttribute("data-alert")).toBe("");

    const rocks = view.getByTestId("rock-card");
    expect(await rocks.count()).toBe(6);
    expect(await textOf(rocks.first())).toBe(
      "O1GrowthSign six new firms to Orvo Intake, reaching 44 live firms8 individual Rocks ladder up",
    );
    expect(await view.locator('[data-testid=rock-card][data-id="O6"] [data-testid=ladder-count]').count()).toBe(0);
    const sections = view.getByTestId("scorecard-section");
    expect(await sections.count()).toBe(4);
    expect(await textOf(sections.nth(3).locator("div").first())).toBe("Finance & Team Track");
    expect(await sections.nth(0).locator("tr").count()).toBe(4);

    const due = view.getByTestId("reviews-due").locator("button");
    expect(await due.count()).toBe(8);
    expect(await textOf(due.first())).toBe("Leave and Holidays Policy2026-11-02");
    expect(await textOf(view.getByTestId("notes-total"))).toBe(String(markdownFiles(server.vaultPath!).length));
    expect(await textOf(view.getByTestId("knowledge-base").locator("li").first())).toBe("process11");
    await shot("cockpit");
    await view.getByTestId("scorecard").scrollIntoViewIfNeeded();
    await shot("cockpit-scorecard");

    await view.getByTestId("tab-alignment").click();
    const cards = view.getByTestId("alignment-card");
    expect(await cards.count()).toBe(6);
    const o1 = await cards.first().locator("li").allTextContents();
    expect(o1[0]).toBe("Maren OkaforAgree pricing for 2027");
    expect(o1).toHaveLength(8);
    expect(await textOf(cards.last())).toContain("No individual Rocks ladder to this yet.");
    await shot("alignment");

    // The view opens on Cockpit each time it is shown.
    await viewButton("tags").click();
    await openView("cockpit", "view-cockpit");
    expect(await page.getByTestId("tab-cockpit").getAttribute("aria-pressed")).toBe("true");

    await page.getByTestId("vision-link").click();
    await noteOpened("Vision & Mission");
    await openView("cockpit", "view-cockpit");
    await page.getByTestId("reviews-due").locator("button").nth(1).click();
    await noteOpened("Pricing");
  });

  it("lists reviews by how soon they are due", async () => {
    const view = await openView("reviews", "view-reviews");
    const count = (k: string) => textOf(view.getByTestId("count-" + k));
    expect([await count("overdue"), await count("soon"), await count("upcoming"), await count("unassigned")]).toEqual([
      "4Overdue",
      "9Due soon",
      "10Upcoming",
      "2Unassigned",
    ]);
    expect(await textOf(view.getByTestId("reviews-soon").locator("h2"))).toBe("Due soon (next 7 days) (9)");
    const overdue = view.getByTestId("reviews-overdue").getByTestId("review-card");
    expect(await textOf(overdue.first())).toBe(
      "Leave and Holidays Policy20 People/Leave and Holidays Policymaren okafor42d overdue2026-11-02",
    );
    const soon = view.getByTestId("reviews-soon").getByTestId("due");
    expect(await textOf(soon.first())).toBe("due today");
    expect(await textOf(view.getByTestId("reviews-unassigned").getByTestId("review-card").first())).toContain(
      "Osterley Finance Group",
    );
    await shot("reviews");
    await view.getByTestId("reviews-upcoming").getByTestId("review-card").first().click();
    await noteOpened("Welcome to Orvo");
  });

  it("shows people, their reports and what they own", async () => {
    const view = await openView("people", "view-people");
    expect(await textOf(view.getByTestId("view-subtitle"))).toBe("· 9");
    const people = view.getByTestId("people-list").locator("button");
    expect(await people.count()).toBe(9);
    expect(await textOf(view.getByTestId("person-detail").locator("h2").first())).toBe("Elena Marchetti");

    await view.locator('[data-testid=people-list] [data-person="Maren Okafor"]').click();
    const detail = view.getByTestId("person-detail");
    expect(await textOf(detail.locator("h2").first())).toBe("Maren Okafor");
    expect(await textOf(view.getByTestId("report-count"))).toBe("3 direct reports");
    expect(await view.getByTestId("reports-to").count()).toBe(0);
    expect(await view.getByTestId("direct-reports").locator("button").allTextContents()).toEqual([
      "JJonah Whitfield",
      "PPriya Nandakumar",
      "TTobias Lindqvist",
    ]);
    expect(await textOf(detail)).toContain("Owned by Maren (11)");
    await shot("people");

    await view.getByTestId("direct-reports").locator('[data-person="Priya Nandakumar"]').click();
    expect(await textOf(detail.locator("h2").first())).toBe("Priya Nandakumar");
    expect(await textOf(view.getByTestId("reports-to"))).toBe("Reports to Maren Okafor");
    await view.getByTestId("quarterly-plan").click();
    await noteOpened("Priya Nandakumar");
  });

  it("toggles a tag and lists its notes", async () => {
    const view = await openView("tags", "view-tags");
    expect(await textOf(view.getByTestId("view-subtitle"))).toMatch(/^· \d+ tags$/);
    const pill = view.locator('[data-tag="people"]');
    expect(await pill.evaluate((el) => getComputedStyle(el).fontSize)).toBe("15px");
    await pill.click();
    expect(await textOf(view.getByTestId("tag-summary"))).toBe("15 notes tagged #people");
    expect(await view.getByTestId("tag-notes").getByTestId("note-card").count()).toBe(15);
    await shot("tags");
    await pill.click();
    await view.getByText("Select a tag to list its notes.").waitFor();
    await view.locator('[data-tag="pricing"]').click();
    await view.getByTestId("tag-notes").getByTestId("note-card").first().click();
    await noteOpened("Pricing");
  });

  it("shows a dashboard per type", async () => {
    const view = await openView("dashboards", "view-dashboards");
    const table = view.getByTestId("dashboard-table");
    expect(await table.locator("th").allTextContents()).toEqual(["Name", "status", "owner", "review date", "reviewer"]);
    await view.locator('[data-testid=type-groups] [data-type="client"]').click();
    expect(await table.locator("th").allTextContents()).toEqual([
      "Name",
      "status",
      "owner",
      "tier",
      "products",
      "staff",
      "arr eur",
    ]);
    const rows = table.locator("tbody tr");
    expect(await rows.count()).toBe(7);
    expect(await rows.first().locator("td").allTextContents()).toContain("Elena Marchetti");
    await shot("dashboards");
    await rows.filter({ hasText: "Meridale Bookkeeping" }).click();
    await noteOpened("Meridale Bookkeeping");
  });

  it("flags look-alike folders and walks folders by their breadcrumbs", async () => {
    const view = await openView("housekeeping", "view-housekeeping");
    const dup = view.getByTestId("duplicate-folders");
    expect(await textOf(dup.locator("h2"))).toBe("Possible duplicate folders (1)");
    expect(await dup.locator("button").allTextContents()).toEqual(["30 Sales11 notes", "31 Sales & Marketing4 notes"]);
    expect(await textOf(view.getByTestId("empty-notes").locator("h2"))).toBe("Empty notes (2)");
    expect(await textOf(view.getByTestId("missing-frontmatter").locator("h2"))).toBe("Missing frontmatter (3)");
    await shot("housekeeping");

    await dup.locator('[data-folder="31 Sales & Marketing"]').click();
    const folder = page.getByTestId("view-folder");
    await folder.waitFor();
    expect(await textOf(folder.locator("h1"))).toBe("31 Sales & Marketing");
    expect(await textOf(folder.getByTestId("view-subtitle"))).toBe("· 4 notes · 0 folders");

    await folder.getByTestId("breadcrumbs").getByText("Vault").click();
    await until("the top level", async () => (await textOf(folder.locator("h1"))) === "Vault");
    await shot("folder-top");
    await folder.locator('[data-testid=subfolders] [data-folder="60 Meetings"]').click();
    await folder.locator('[data-testid=subfolders] [data-folder="2026"]').click();
    await until("60 Meetings/2026", async () => (await textOf(folder.locator("h1"))) === "2026");
    expect(await folder.getByTestId("breadcrumbs").locator("button").allTextContents()).toEqual([
      "Vault",
      "60 Meetings",
      "2026",
    ]);
    expect(await textOf(folder.getByTestId("view-subtitle"))).toBe("· 0 notes · 1 folders");
    expect(await textOf(folder.locator('[data-folder="Q4"]'))).toBe("Q45 notes");
    await folder.locator('[data-folder="Q4"]').click();
    await until("Q4", async () => (await folder.getByTestId("note-card").count()) === 5);
    await shot("folder");
    await folder.getByTestId("breadcrumbs").getByText("60 Meetings").click();
    await until("60 Meetings", async () => (await textOf(folder.locator("h1"))) === "60 Meetings");
    await folder.getByTestId("note-card").first().click();
    await noteOpened("Meeting Index");
  });
});
