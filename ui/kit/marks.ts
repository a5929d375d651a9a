// The mascot mark's states and the accessible labels of the spark.

export const MARK_STATES = [
  "idle-breathe",
  "blink",
  "dart",
  "celebrate-burst",
  "think",
  "shy",
  "point",
] as const;

export type MarkState = (typeof MARK_STATES)[number];

export const SPARK_LABELS: Record<MarkState, string> = {
  "idle-breathe": "Spark",
  blink: "Spark",
  dart: "Spark pointing you somewhere",
  "celebrate-burst": "Success",
  think: "Working",
  shy: "Spark",
  point: "Spark pointing the way",
};

export function isMarkState(value: unknown): value is MarkState {
  return typeof value === "string" && (MARK_STATES as readonly string[]).includes(value);
}
