// "On this page": the rendered note's headings, the one being read marked, a click
// scrolling its heading to the top of the note's scroll area.
import { useEffect, useState } from "react";
import type { RefObject } from "react";
import { HEADING_MARGIN, collectHeadings, currentHeading, headingElements, outlineIndents, sameHeadings } from "./outline";
import type { OutlineHeading } from "./outline";

export interface PageOutlineProps {
  articleRef: RefObject<HTMLElement | null>;
  scrollRef: RefObject<HTMLElement | null>;
  noteKey: string;
}

// A second look shortly after drawing catches content that settles late.
const SECOND_LOOK_MS = 50;
const REDRAW_LOOK_MS = 250;

function headingTops(article: HTMLElement, scroller: HTMLElement) {
  const origin = scroller.getBoundingClientRect().top;
  return headingElements(article).map((el) => ({ id: el.id, top: el.getBoundingClientRect().top - origin }));
}

export function PageOutline({ articleRef, scrollRef, noteKey }: PageOutlineProps) {
  const [headings, setHeadings] = useState<OutlineHeading[]>([]);
  const [current, setCurrent] = useState<string | null>(null);

  // Collect after the note is drawn, again a moment later, and whenever the note's
  // content is redrawn in place (a reload of the same note after an outside edit).
  useEffect(() => {
    const article = articleRef.current;
    if (!article) {
      setHeadings([]);
      return;
    }
    const collect = () => {
      const next = collectHeadings(article);
      setHeadings((prev) => (sameHeadings(prev, next) ? prev : next));
    };
    collect();
    const timer = setTimeout(collect, SECOND_LOOK_MS);
    // A long note is drawn piece by piece: look again at most every REDRAW_LOOK_MS, so
    // the outline follows without re-reading every heading after every piece.
    let pending: ReturnType<typeof setTimeout> | undefined;
    const observer = new MutationObserver(() => {
      if (pending === undefined)
        pending = setTimeout(() => {
          pending = undefined;
          collect();
        }, REDRAW_LOOK_MS);
    });
    observer.observe(article, { childList: true, subtree: true, characterData: true });
    return () => {
      clearTimeout(timer);
      clearTimeout(pending);
      observer.disconnect();
    };
  }, [articleRef, noteKey]);

  useEffect(() => {
    const article = articleRef.current;
    const scroller = scrollRef.current;
    if (!article || !scroller || headings.length < 2) return;
    const update = () => setCurrent(currentHeading(headingTops(article, scroller)));
    update();
    scroller.addEventListener("scroll", update, { passive: true });
    return () => scroller.removeEventListener("scroll", update);
  }, [articleRef, scrollRef, headings]);

  if (headings.length < 2) return null;
  const indents = outlineIndents(headings);

  const go = (id: string) => {
    const article = articleRef.current;
    const scroller = scrollRef.current;
    const el = article ? headingElements(article).find((h) => h.id === id) : undefined;
    if (!scroller || !el) return;
    const top = scroller.scrollTop + el.getBoundingClientRect().top - scroller.getBoundingClientRect().top - HEADING_MARGIN;
    scroller.scrollTo({ top, behavior: "smooth" });
  };

  return (
    <nav aria-label="On this page">
      <h3 className="mb-1.5 text-[11px] font-bold uppercase tracking-wider text-slate-500">On this page</h3>
      <ul>
        {headings.map((h, i) => {
          const active = h.id === current;
          return (
            <li key={h.id + ":" + i}>
              <button
                type="button"
                onClick={() => go(h.id)}
                aria-current={active ? "location" : undefined}
                style={{ paddingLeft: indents[i] }}
                className={
                  "block w-full truncate border-l-2 py-1 pr-2 text-left text-[13px] " +
                  (active ? "border-gold font-semibold text-navy" : "border-transparent text-slate-500 hover:text-navy")
                }
              >
                {h.text}
              </button>
            </li>
          );
        })}
      </ul>
    </nav>
  );
}
