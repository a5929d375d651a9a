// Long lists in the views draw only the rows that are on screen (plus a margin), each
// row at a fixed height, inside a spacer as tall as the whole list: the scroll bar, the
// scroll position and what shows at any position are those of a full drawing.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from "react";

/** Lists up to this long are drawn whole. */
export const WINDOW_ABOVE = 60;
/** Rows drawn beyond each edge of the screen. */
export const OVERSCAN = 8;

/** The scrolling pane that holds the windowed lists (set by the view frame). */
export const ScrollPane = createContext<RefObject<HTMLElement | null> | null>(null);

export interface WindowGeometry {
  count: number;
  rowHeight: number;
  /** The list's top inside the scrolled content, in pixels. */
  listTop: number;
  scrollTop: number;
  viewport: number;
  overscan?: number;
}

/** The rows [start, end) that a pane scrolled to `scrollTop` shows, with the overscan. */
export function windowRange(g: WindowGeometry): [number, number] {
  const over = g.overscan ?? OVERSCAN;
  const from = (g.scrollTop - g.listTop) / g.rowHeight;
  const start = Math.max(0, Math.floor(from) - over);
  const end = Math.min(g.count, Math.ceil(from + g.viewport / g.rowHeight) + over);
  return [Math.min(start, g.count), Math.max(end, Math.min(start, g.count))];
}

// jsdom and a pane not laid out yet measure 0: assume a tall window rather than none.
function viewportOf(pane: HTMLElement): number {
  return pane.clientHeight > 0 ? pane.clientHeight : window.innerHeight > 0 ? window.innerHeight : 1000;
}

/**
 * The rows of a list of `count` rows of `rowHeight` pixels to draw now, following the
 * enclosing pane's scrolling and size. Short lists, and lists outside a pane, are whole.
 */
export function useWindow(count: number, rowHeight: number, listRef: RefObject<HTMLElement | null>): [number, number] {
  const pane = useContext(ScrollPane);
  const windowed = count > WINDOW_ABOVE && pane !== null;
  const [range, setRange] = useState<[number, number]>(() => [0, windowed ? Math.min(count, 24) : count]);
  const rangeRef = useRef(range);

  const measure = useCallback(() => {
    const el = listRef.current;
    const scroller = pane?.current;
    // Before the pane's element is attached (a child's layout effect runs first), the
    // first rows stay; the passive effect below measures again once it is there.
    if (!windowed || !el || !scroller) return;
    const listTop = el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    const next = windowRange({ count, rowHeight, listTop, scrollTop: scroller.scrollTop, viewport: viewportOf(scroller) });
    const [a, b] = rangeRef.current;
    if (a !== next[0] || b !== next[1]) {
      rangeRef.current = next;
      setRange(next);
    }
  }, [count, rowHeight, windowed, pane, listRef]);

  useLayoutEffect(measure, [measure]);
  useEffect(() => {
    const scroller = pane?.current;
    if (!windowed || !scroller) return;
    measure();
    scroller.addEventListener("scroll", measure, { passive: true });
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(scroller);
    return () => {
      scroller.removeEventListener("scroll", measure);
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, [measure, windowed, pane]);

  return windowed ? range : [0, count];
}

export interface WindowedListProps<T> {
  items: readonly T[];
  /** Every row is exactly this tall, its gap to the next row included. */
  rowHeight: number;
  itemKey: (item: T) => string;
  render: (item: T) => ReactNode;
  className?: string;
  testId?: string;
}

/** A column of fixed-height rows; only those near the screen are drawn. */
export function WindowedList<T>({ items, rowHeight, itemKey, render, className, testId }: WindowedListProps<T>) {
  const ref = useRef<HTMLDivElement>(null);
  const [start, end] = useWindow(items.length, rowHeight, ref);
  return (
    <div
      ref={ref}
      className={className}
      data-testid={testId}
      data-rows={items.length}
      style={{ position: "relative", height: items.length * rowHeight }}
    >
      <div style={{ position: "absolute", left: 0, right: 0, top: start * rowHeight }}>
        {items.slice(start, end).map((item) => (
          <div key={itemKey(item)} style={{ height: rowHeight }}>
            {render(item)}
          </div>
        ))}
      </div>
    </div>
  );
}
