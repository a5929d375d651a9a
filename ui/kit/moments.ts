// The kinds of moment a milestone notice can celebrate.

export interface MomentKind {
  key: string;
  title: string;
  detail: string;
  accent: boolean;
}

export const MOMENT_KINDS = {
  "time-saved": {
    key: "time-saved",
    title: "Time saved",
    detail: "A team avoids manual work, repetitive admin or slow document handling.",
    accent: false,
  },
  "capability-unlocked": {
    key: "capability-unlocked",
    title: "Capability unlocked",
    detail: "A person can now do something faster, better or with more confidence.",
    accent: false,
  },
  "decision-improved": {
    key: "decision-improved",
    title: "Decision improved",
    detail: "A tool, dashboard or AI assistant helps someone make a clearer decision.",
    accent: false,
  },
  "experience-improved": {
    key: "experience-improved",
    title: "Experience improved",
    detail: "A client, user or employee feels the work was meaningfully easier or better.",
    accent: false,
  },
  "exceptional-recognised": {
    key: "exceptional-recognised",
    title: "Exceptional recognised",
    detail: "Someone explicitly says the output, service or experience was exceptional.",
    accent: true,
  },
} as const satisfies Record<string, MomentKind>;

export type MomentKey = keyof typeof MOMENT_KINDS;

/** The kind for a key; an unknown key is a programming error and throws. */
export function momentKind(key: string): MomentKind {
  if (!Object.prototype.hasOwnProperty.call(MOMENT_KINDS, key)) {
    throw new Error(`[amp] unknown MOMENT_KIND "${key}"`);
  }
  return MOMENT_KINDS[key as MomentKey];
}
