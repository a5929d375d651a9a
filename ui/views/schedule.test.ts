import { afterEach, describe, expect, it } from "vitest";
import { cleanPersonRef, dueText, localMidnight, personPlans, reviewSchedule, localToday } from "./schedule";
import { md, vault } from "./test_notes";

function restoreZone(tz: string | undefined) {
  if (tz === undefined) delete process.env.TZ;
  else process.env.TZ = tz;
}

function reviewOf(reviewDate: string, today = "2026-03-10") {
  const items = reviewSchedule(vault({ "n.md": md([`review_date: ${reviewDate}`]) }), today);
  return items.length === 0 ? undefined : { bucket: items[0].bucket, days: items[0].daysUntil, due: dueText(items[0].daysUntil) };
}

describe("the review schedule", () => {
  it.each([
    ["2026-03-10", "soon", 0, "due today"],
    ["2026-03-09", "overdue", -1, "1d overdue"],
    ["2026-03-17", "soon", 7, "in 7d"],
    ["2026-03-18", "upcoming", 8, "in 8d"],
    ["2025-12-31", "overdue", -69, "69d overdue"],
    ["2026-03-12T23:30:00Z", "soon", 2, "in 2d"], // a time after the date is ignored
    ["'2026-03-11'", "soon", 1, "in 1d"],
  ])("review on %s is %s, %i days away (%s)", (date, bucket, days, due) => {
    expect(reviewOf(date)).toEqual({ bucket, days, due });
  });

  it.each(["TBD", "next week", "2026-02-30", "2026-13-01", "20260310", "''", "0", "false", "null", "[]", "3/10/2026"])(
    "leaves out a review_date of %s",
    (date) => {
      expect(reviewOf(date)).toBeUndefined();
    },
  );

  describe("across daylight-saving changes", () => {
    const tz = process.env.TZ;
    afterEach(() => restoreZone(tz));
    it.each([
      ["Europe/Berlin", "2026-03-28", "2026-03-30", 2], // 47 hours of wall-clock time
      ["Europe/Berlin", "2026-10-24", "2026-10-26", 2], // 49 hours
      ["America/Sao_Paulo", "2018-11-03", "2018-11-05", 2], // midnight itself skipped
      ["America/New_York", "2026-03-07", "2026-03-14", 7],
    ])("in %s, from %s to %s is %i days", (zone, today, date, days) => {
      process.env.TZ = zone;
      expect(reviewOf(date, today)?.days).toBe(days);
    });
  });

  it("reads reviewers lower-cased, sorts by date and keeps load order for equal dates", () => {
    const notes = vault({
      "a.md": md(["review_date: 2026-04-01", "reviewer: Ann LEE"]),
      "b.md": md(["review_date: 2026-03-01"]),
      "c.md": md(["review_date: 2026-04-01", 'reviewer: ""']),
      "d.md": md(["review_date: 2026-03-01T09:00", "reviewer: [[Bo]]"]),
    });
    const items = reviewSchedule(notes, "2026-03-10");
    expect(items.map((i) => [i.note.name, i.reviewDate, i.reviewer])).toEqual([
      ["b", "2026-03-01", undefined],
      ["d", "2026-03-01", "bo"],
      ["a", "2026-04-01", "ann lee"],
      ["c", "2026-04-01", undefined],
    ]);
  });

  it("refuses dates that roll over and keeps two-digit years as written", () => {
    expect(localMidnight("2026-02-29")).toBeUndefined();
    expect(localMidnight("2028-02-29")?.getDate()).toBe(29);
    expect(localMidnight("0099-01-01")?.getFullYear()).toBe(99);
  });

  it.each([
    ["Australia/Sydney", "2026-12-31T23:30:00Z", "2027-01-01"],
    ["America/Los_Angeles", "2027-01-01T05:00:00Z", "2026-12-31"],
    ["UTC", "2026-06-30T12:00:00Z", "2026-06-30"],
  ])("takes today from the local calendar (%s at %s is %s)", (zone, instant, day) => {
    const tz = process.env.TZ;
    process.env.TZ = zone;
    try {
      expect(localToday(new Date(instant))).toBe(day);
    } finally {
      restoreZone(tz);
    }
  });
});

describe("person plans", () => {
  const plan = (person: string, extra: string[] = []) => md(["type: person-plan", `person: ${person}`, ...extra]);

  it.each([
    ['"[[Ann Lee]]"', "Ann Lee"],
    ["'[[Ann Lee|Ann]]'", "Ann Lee"],
    ["[[Ann Lee]]", "Ann Lee"],
    ['" Ann Lee "', "Ann Lee"],
    ["[[a]] and [[b|B]]", "a and b"],
  ])("cleans the reference %s to %s", (ref, name) => {
    expect(cleanPersonRef(ref)).toBe(name);
  });

  it("builds plans with manager, role and team, by name", () => {
    const plans = personPlans(
      vault({
        "p/ann.md": plan('"[[Ann Lee]]"', ["role: CEO", "team: Leadership", "reports_to: Board"]),
        "p/bo.md": plan("[[Bo Chan]]", ["reports_to: \"[[Ann Lee]]\""]), // unquoted: a list holding a list
        "p/cy.md": plan("Cy Dee", ["reports_to: ann lee", "role: 7"]),
        "p/none.md": md(["type: person-plan", 'person: ""']),
        "p/other.md": md(["type: person", "person: Dan"]),
        "p/blank.md": plan('"[[]]"'),
      }),
    );
    expect(plans.map((p) => [p.name, p.role, p.team, p.reportsTo, p.notePath])).toEqual([
      ["Ann Lee", "CEO", "Leadership", undefined, "p/ann.md"],
      ["Bo Chan", "", "", "Ann Lee", "p/bo.md"],
      ["Cy Dee", "7", "", "ann lee", "p/cy.md"],
    ]);
  });

  it("gives owned notes to the later plan of a name, matching owners in any case", () => {
    const plans = personPlans(
      vault({
        "20 People/Ann old.md": plan("Ann Lee", ["owner: Ann Lee"]),
        "20 People/Ann.md": plan('"[[Ann Lee]]"'),
        "30 Sales/Pricing.md": md(["owner: ann lee", "type: guide"], "intro\n# Pricing 2027 \nbody"),
        "10 Strategy/Vision.md": md(['owner: "[[Ann Lee|Ann]]"']),
        "10 Strategy/Alpha.md": md(["owner: [[ANN LEE]]", "type: 0"], "## not a title\n#nope"),
        "20 People/Bo.md": plan("Bo", ["owner: Ann Lee"]),
        "40/Nobody.md": md(["owner: Someone Else"]),
        "Top.md": md(["owner: Ann Lee"]),
      }),
    );
    expect(plans.map((p) => [p.name, p.notePath, p.owned.length])).toEqual([
      ["Ann Lee", "20 People/Ann old.md", 0],
      ["Ann Lee", "20 People/Ann.md", 4],
      ["Bo", "20 People/Bo.md", 0],
    ]);
    expect(plans[1].owned).toEqual([
      { title: "Alpha", path: "10 Strategy/Alpha.md", type: "note", area: "10 Strategy" },
      { title: "Vision", path: "10 Strategy/Vision.md", type: "note", area: "10 Strategy" },
      { title: "Pricing 2027", path: "30 Sales/Pricing.md", type: "guide", area: "30 Sales" },
      { title: "Top", path: "Top.md", type: "note", area: "Top.md" },
    ]);
  });

  it("does not list a plan's own note among what it owns", () => {
    const plans = personPlans(vault({ "a.md": plan("Ann", ["owner: Ann"]) }));
    expect(plans[0].owned).toEqual([]);
  });
});
