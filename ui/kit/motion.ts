// The motion dial: one level from 0 (still) to 3 (lively) that tunes every animation of the
// kit, together with the system's reduced-motion preference.

export type Dial = 0 | 1 | 2 | 3;

export interface MotionState {
  dial: Dial;
  reducedMotion: boolean;
}

/** Any number brought to a dial level: rounded and kept within 0..3 (non-numbers read as 0). */
export function toDial(value: number): Dial {
  if (!Number.isFinite(value)) return 0;
  return Math.min(3, Math.max(0, Math.round(value))) as Dial;
}

/** Nothing moves at dial 0 or while the system asks for reduced motion. */
export function isStill(dial: number, reducedMotion: boolean): boolean {
  return reducedMotion || toDial(dial) === 0;
}

/** How far the spark's movements reach at a dial level (1 is the full movement). */
export function sparkAmplitude(dial: number, reducedMotion: boolean): number {
  if (isStill(dial, reducedMotion)) return 0;
  switch (toDial(dial)) {
    case 3:
      return 1;
    case 2:
      return 0.6;
    default:
      return 0.28;
  }
}

export const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";
