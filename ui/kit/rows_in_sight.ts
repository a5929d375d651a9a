// A result list that changes with each keystroke draws the rows that can be seen at once,
// and the rest once the window is idle, or at once when the list scrolls, the keyboard
// enters it or the selection goes past them: drawing every row with each keystroke cost
// the desktop window about 15 ms in the quick switcher.
import { useCallback, useEffect, useState } from "react";
import { whenIdle } from "./idle";

export interface RowsInSight<T> {
  /** The rows to draw now. */
  drawn: readonly T[];
  /** Draws every row at once. */
  drawAll: () => void;
  /** A new list is coming (a keystroke): only the rows in sight are drawn until the window is idle. */
  drawInSight: () => void;
}

export function useRowsInSight<T>(rows: readonly T[], inSight: number): RowsInSight<T> {
  const [allDrawn, setAllDrawn] = useState(true);
  useEffect(() => (allDrawn ? undefined : whenIdle(() => setAllDrawn(true))), [allDrawn, rows]);
  const drawAll = useCallback(() => setAllDrawn(true), []);
  const drawInSight = useCallback(() => setAllDrawn(false), []);
  return { drawn: allDrawn || rows.length <= inSight ? rows : rows.slice(0, inSight), drawAll, drawInSight };
}
