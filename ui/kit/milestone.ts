// Milestone rules: how strongly a milestone is celebrated (its rung), whether it is celebrated
// at all (once per id, or every time), and the rule that keeps two bursts at least four
// seconds apart across the whole run.

export type Rung = 0 | 1 | 2;
export type OncePer = "id" | "always";

export const BURST_SPACING_MS = 4000;

/** 0 when still; 2 for an accented moment at dial 2 or more; 1 otherwise. */
export function milestoneRung(dial: number, reducedMotion: boolean, accent: boolean): Rung {
  if (dial <= 0 || reducedMotion) return 0;
  if (accent && dial >= 2) return 2;
  return 1;
}

/** What names a milestone's stored flag: its id, or its kind when it has none. */
export function milestoneFlagId(id: string | undefined, kind: string): string {
  return id ? id : kind;
}


export interface MilestoneInput {
  oncePer: OncePer;
  /** the rung computed from dial, motion preference and accent */
  rung: Rung;
  /** the milestone's flag is already stored (ignored for "always") */
  stored: boolean;
  now: number;
  /** time of the last burst in this run, or null when there was none */
  lastBurst: number | null;
}

export interface MilestoneDecision {
  /** the rung the notice shows */
  rung: Rung;
  celebrate: boolean;
  /** store the milestone's flag */
  store: boolean;
  /** record `now` as the time of the last burst */
  recordBurst: boolean;
}

/** What a notice does on its first showing. */
export function decideMilestone(input: MilestoneInput): MilestoneDecision {
  const { oncePer, now, lastBurst } = input;
  let rung = input.rung;
  if (oncePer === "always") {
    return { rung, celebrate: rung >= 1, store: false, recordBurst: rung === 2 };
  }
  if (input.stored) {
    return { rung: 0, celebrate: false, store: false, recordBurst: false };
  }
  if (rung === 2 && lastBurst !== null && now - lastBurst < BURST_SPACING_MS) rung = 1;
  return { rung, celebrate: rung >= 1, store: true, recordBurst: rung === 2 };
}

/** The one time of the last burst, shared by every milestone notice of the run. */
export const burstClock = {
  last: null as number | null,
  record(now: number): void {
    this.last = now;
  },
  reset(): void {
    this.last = null;
  },
};
