// Welcome-card rules: a card shows throughout the run in which it was first seen, hides in
// later runs (unless it is not limited to the first session) and never shows once dismissed.

export interface WelcomeDecision {
  show: boolean;
  /** store "seen" as the card's flag */
  markSeen: boolean;
  /** store the session flag */
  markSession: boolean;
}

const HIDE: WelcomeDecision = { show: false, markSeen: false, markSession: false };

/**
 * @param flag the stored flag: "seen", "dismissed" or null when missing
 * @param shownThisRun the session flag is present
 */
export function decideWelcome(
  flag: "seen" | "dismissed" | null,
  shownThisRun: boolean,
  firstSessionOnly: boolean,
): WelcomeDecision {
  if (flag === "dismissed") return HIDE;
  if (flag === "seen" && firstSessionOnly && !shownThisRun) return HIDE;
  return { show: true, markSeen: flag === null, markSession: true };
}
