// Guided tours: the records, and the geometry of the spotlight and the step card.

export interface TourStep {
  /** the `data-tour-id` of the control to spotlight */
  target?: string;
  title: string;
  body: string;
  advance: "next" | "click";
}

export interface Tour {
  id: string;
  title: string;
  description: string;
  steps: TourStep[];
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Viewport {
  width: number;
  height: number;
}

export const TOUR_CARD_WIDTH = 340;
export const TOUR_MARGIN = 14;
export const SPOTLIGHT_PAD = 8;
/** the card's assumed height until it has been measured */
export const TOUR_CARD_DEFAULT_HEIGHT = 200;

/** The spotlight around a target: its box grown by 8 pixels on each side, rounded. */
export function spotlightBox(rect: Box): Box {
  return {
    left: Math.round(rect.left - SPOTLIGHT_PAD),
    top: Math.round(rect.top - SPOTLIGHT_PAD),
    width: Math.round(rect.width + 2 * SPOTLIGHT_PAD),
    height: Math.round(rect.height + 2 * SPOTLIGHT_PAD),
  };
}

export function sameBox(a: Box | null, b: Box | null): boolean {
  if (a === null || b === null) return a === b;
  return a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;
}

export type CardSide = "right" | "below" | "above" | "centre";

export interface CardPlacement {
  left: number;
  top: number;
  side: CardSide;
}

/** Keeps a coordinate within [margin, limit - size - margin]; the near edge wins when there is no room. */
function keepInside(value: number, size: number, limit: number): number {
  return Math.max(TOUR_MARGIN, Math.min(value, limit - size - TOUR_MARGIN));
}

/**
 * Where the step card goes: right of the spotlight (aligned with its top) when it fits, else
 * below it, else above it (both aligned with its left edge), then pushed inside the window.
 * Without a spotlight the card is centred, never closer than the margin to the top or left.
 */
export function placeTourCard(spot: Box | null, cardHeight: number, viewport: Viewport): CardPlacement {
  const w = TOUR_CARD_WIDTH;
  const h = cardHeight;
  const m = TOUR_MARGIN;
  if (spot === null) {
    return {
      left: Math.max(m, (viewport.width - w) / 2),
      top: Math.max(m, (viewport.height - h) / 2),
      side: "centre",
    };
  }
  let side: CardSide;
  let left: number;
  let top: number;
  const right = spot.left + spot.width;
  const bottom = spot.top + spot.height;
  if (right + m + w + m <= viewport.width) {
    side = "right";
    left = right + m;
    top = spot.top;
  } else if (bottom + m + h + m <= viewport.height) {
    side = "below";
    left = spot.left;
    top = bottom + m;
  } else {
    side = "above";
    left = spot.left;
    top = spot.top - m - h;
  }
  return {
    left: keepInside(left, w, viewport.width),
    top: keepInside(top, h, viewport.height),
    side,
  };
}

/** The next step index, never past the last. */
export function nextStep(index: number, count: number): number {
  return Math.min(index + 1, Math.max(0, count - 1));
}

export function previousStep(index: number): number {
  return Math.max(0, index - 1);
}
