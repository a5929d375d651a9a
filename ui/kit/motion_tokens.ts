// Motion tokens: the durations and easings every animated part of the interface uses.
// "spatial" tokens move things and overshoot slightly like a spring; "effect" tokens fade
// and tint. Under the system's reduced-motion preference, at dial 0 and inside elements
// marked `data-amp="0"` or `data-amp-sober` the sober column applies instead. The same
// values are written as CSS custom properties in kit.css.

export type MotionTokenName =
  | "spatial-fast"
  | "spatial-default"
  | "spatial-slow"
  | "effect-fast"
  | "effect-default"
  | "effect-slow";

export interface MotionToken {
  /** seconds */
  duration: number;
  easing: string;
}

const SOBER_EASE = "cubic-bezier(.4, 0, .2, 1)";

export const MOTION_TOKENS: Record<MotionTokenName, { normal: MotionToken; sober: MotionToken }> = {
  "spatial-fast": {
    normal: { duration: 0.15, easing: "cubic-bezier(.34, 1.56, .64, 1)" },
    sober: { duration: 0.12, easing: SOBER_EASE },
  },
  "spatial-default": {
    normal: { duration: 0.3, easing: "cubic-bezier(.34, 1.4, .64, 1)" },
    sober: { duration: 0.2, easing: SOBER_EASE },
  },
  "spatial-slow": {
    normal: { duration: 0.45, easing: "cubic-bezier(.34, 1.3, .64, 1)" },
    sober: { duration: 0.25, easing: SOBER_EASE },
  },
  "effect-fast": {
    normal: { duration: 0.12, easing: SOBER_EASE },
    sober: { duration: 0.1, easing: "linear" },
  },
  "effect-default": {
    normal: { duration: 0.25, easing: SOBER_EASE },
    sober: { duration: 0.18, easing: "linear" },
  },
  "effect-slow": {
    normal: { duration: 0.4, easing: SOBER_EASE },
    sober: { duration: 0.25, easing: "linear" },
  },
};

export const MOTION_TOKEN_NAMES = Object.keys(MOTION_TOKENS) as MotionTokenName[];

/** The CSS custom property holding a token's duration. */
export function durationVar(name: MotionTokenName): string {
  return `--amp-dur-${name}`;
}

/** The CSS custom property holding a token's easing. */
export function easingVar(name: MotionTokenName): string {
  return `--amp-ease-${name}`;
}
