// The spark: the program's mascot mark. A four-pointed star on an optional tile, with rays,
// a satellite dot and a pointer that the states bring in. The dial scales every movement;
// at dial 0 and under reduced motion it stands still as a badge.
import type { CSSProperties } from "react";
import { SPARK_LABELS, type MarkState } from "./marks";
import { useReducedMotion } from "./MotionProvider";
import { isStill, sparkAmplitude, toDial } from "./motion";

export interface SparkMarkProps {
  state?: MarkState;
  dial?: number;
  size?: number;
  className?: string;
  style?: CSSProperties;
  decorative?: boolean;
  label?: string;
}

const BODY_PATH = "M32 5 Q37 27 59 32 Q37 37 32 59 Q27 37 5 32 Q27 27 32 5 Z";
const POINTER_PATH = "M50 49 l12 4 l-4 -12 Z";

const RAYS = Array.from({ length: 8 }, (_, k) => {
  const a = (k * 45 * Math.PI) / 180;
  const round = (v: number) => Math.round(v * 1000) / 1000;
  return {
    x1: round(32 + 30 * Math.cos(a)),
    y1: round(32 + 30 * Math.sin(a)),
    x2: round(32 + 42 * Math.cos(a)),
    y2: round(32 + 42 * Math.sin(a)),
  };
});

export function SparkMark({
  state = "idle-breathe",
  dial = 3,
  size = 64,
  className,
  style,
  decorative = true,
  label,
}: SparkMarkProps) {
  const reducedMotion = useReducedMotion();
  const level = toDial(dial);
  const still = isStill(level, reducedMotion);
  const classes = ["amp-spark", `amp-spark--${state}`, `amp-spark--dial-${level}`];
  if (still) classes.push("amp-spark--still");
  if (className) classes.push(className);
  const a11y = decorative
    ? { "aria-hidden": true as const }
    : { role: "img", "aria-label": label ?? SPARK_LABELS[state] };
  return (
    <span
      className={classes.join(" ")}
      data-amp-spark={state}
      style={{
        width: size,
        height: size,
        ["--amp-spark-size" as string]: `${size}px`,
        ["--amp-k" as string]: String(sparkAmplitude(level, reducedMotion)),
        ...style,
      }}
      {...a11y}
    >
      {!still && <span className="amp-spark__glow" />}
      <svg className="amp-spark__svg" viewBox="0 0 64 64" width={size} height={size} focusable="false">
        <rect className="amp-spark__tile" x="3" y="3" width="58" height="58" rx="16" />
        <g className="amp-spark__rays">
          {RAYS.map((r, k) => (
            <line key={k} {...r} />
          ))}
        </g>
        <path className="amp-spark__body" d={BODY_PATH} />
        <circle className="amp-spark__satellite" cx="32" cy="7" r="3.5" />
        <path className="amp-spark__pointer" d={POINTER_PATH} />
      </svg>
    </span>
  );
}
