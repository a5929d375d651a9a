// The connections graph's model: a note's neighbours and where each sits on the
// 280 × 230 drawing (a circle of radius 88 round the centre, first neighbour straight
// above, going clockwise), at most ten of them.
import type { VaultNote } from "../notes/types";

export type Direction = "out" | "in" | "both";

export interface Neighbour {
  note: VaultNote;
  direction: Direction;
}

export const GRAPH_WIDTH = 280;
export const GRAPH_HEIGHT = 230;
export const CENTRE = { x: 140, y: 115 };
export const RADIUS = 88;
export const MAX_SHOWN = 10;

// Outgoing notes first, in order; then backlinks, each either joining an outgoing one
// ("both") or appended ("in").
export function connections(outgoing: readonly VaultNote[], backlinks: readonly VaultNote[]): Neighbour[] {
  const list: Neighbour[] = [];
  const byPath = new Map<string, Neighbour>();
  for (const note of outgoing) {
    if (byPath.has(note.abs_path)) continue;
    const n: Neighbour = { note, direction: "out" };
    byPath.set(note.abs_path, n);
    list.push(n);
  }
  for (const note of backlinks) {
    const known = byPath.get(note.abs_path);
    if (known) {
      if (known.direction === "out") known.direction = "both";
      continue;
    }
    const n: Neighbour = { note, direction: "in" };
    byPath.set(note.abs_path, n);
    list.push(n);
  }
  return list;
}

export interface PlacedNeighbour extends Neighbour {
  x: number;
  y: number;
  labelY: number;
  label: string;
}

export function shortLabel(name: string): string {
  const chars = [...name];
  return chars.length > 18 ? chars.slice(0, 17).join("") + "…" : name;
}

export function placeNeighbours(all: readonly Neighbour[]): PlacedNeighbour[] {
  const shown = all.slice(0, MAX_SHOWN);
  return shown.map((n, i) => {
    const angle = (2 * Math.PI * i) / shown.length;
    // Rounded to a thousandth so that a dot level with the centre is not "above" it
    // by a floating-point hair.
    const x = Math.round((CENTRE.x + RADIUS * Math.sin(angle)) * 1000) / 1000;
    const y = Math.round((CENTRE.y - RADIUS * Math.cos(angle)) * 1000) / 1000;
    return { ...n, x, y, labelY: y < CENTRE.y ? y - 10 : y + 18, label: shortLabel(n.note.name) };
  });
}

export function moreConnections(total: number): string | null {
  const hidden = total - MAX_SHOWN;
  if (hidden <= 0) return null;
  return "+" + hidden + " more connection" + (hidden === 1 ? "" : "s");
}
