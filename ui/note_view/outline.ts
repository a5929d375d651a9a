// The heading outline's model: the h1–h4 headings of a rendered note that have an id,
// how far each entry is indented, and which heading the reader is at.
export interface OutlineHeading {
  id: string;
  text: string;
  level: number;
}

// A heading counts as reached once its top is at most this far below the scroll area's top.
export const CURRENT_OFFSET = 120;
// Headings keep this margin above them when scrolled to, so they clear the sticky header.
export const HEADING_MARGIN = 90;
export const INDENT_STEP = 12;

export function headingElements(article: ParentNode): HTMLElement[] {
  return [...article.querySelectorAll<HTMLElement>("h1[id], h2[id], h3[id], h4[id]")];
}

export function collectHeadings(article: ParentNode): OutlineHeading[] {
  return headingElements(article).map((h) => ({
    id: h.id,
    text: h.textContent ?? "",
    level: Number(h.tagName.slice(1)),
  }));
}

export function sameHeadings(a: readonly OutlineHeading[], b: readonly OutlineHeading[]): boolean {
  return a.length === b.length && a.every((h, i) => h.id === b[i].id && h.text === b[i].text && h.level === b[i].level);
}

// 12 pixels per level below the shallowest level present, plus 12.
export function outlineIndents(headings: readonly OutlineHeading[]): number[] {
  const top = Math.min(...headings.map((h) => h.level));
  return headings.map((h) => INDENT_STEP * (h.level - top) + INDENT_STEP);
}

// The last heading, in document order, whose top (relative to the scroll area's top) is
// at most CURRENT_OFFSET; the walk stops at the first heading further down.
export function currentHeading(tops: readonly { id: string; top: number }[]): string | null {
  let current: string | null = null;
  for (const h of tops) {
    if (h.top > CURRENT_OFFSET) break;
    current = h.id;
  }
  return current;
}
