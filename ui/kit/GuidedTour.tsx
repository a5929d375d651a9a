// A guided tour: a card that walks through steps, spotlighting the control each step names
// (found by its `data-tour-id` on every animation frame) over a dimmed window. Only the card
// takes pointer input, so a highlighted control can still be clicked.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import {
  TOUR_CARD_DEFAULT_HEIGHT,
  nextStep,
  placeTourCard,
  previousStep,
  sameBox,
  spotlightBox,
  type Box,
  type Tour,
} from "./tour";
import "./kit.css";

export interface GuidedTourProps {
  tour: Tour;
  open?: boolean;
  onClose?: () => void;
  onComplete?: (tourId: string) => void;
}

interface Frame {
  spot: Box | null;
  vw: number;
  vh: number;
}

/** The first element whose `data-tour-id` equals the name (compared as text, not as a selector). */
function findTarget(name: string): HTMLElement | null {
  for (const el of document.querySelectorAll<HTMLElement>("[data-tour-id]")) {
    if (el.getAttribute("data-tour-id") === name) return el;
  }
  return null;
}

export function GuidedTour({ tour, open = false, onClose, onComplete }: GuidedTourProps) {
  const count = tour.steps.length;
  const [step, setStep] = useState(0);
  const [frame, setFrame] = useState<Frame | null>(null);
  const [cardHeight, setCardHeight] = useState(TOUR_CARD_DEFAULT_HEIGHT);
  const cardRef = useRef<HTMLDivElement>(null);

  // Opening the tour, or switching to another tour while open, starts at the first step.
  const run = open ? tour.id : null;
  const [lastRun, setLastRun] = useState(run);
  if (run !== lastRun) {
    setLastRun(run);
    setStep(0);
    setFrame(null);
  }

  const index = Math.max(0, Math.min(step, count - 1));
  const current = count > 0 ? tour.steps[index] : undefined;
  const isLast = index === count - 1;

  const handlers = useRef({ onClose, onComplete });
  handlers.current = { onClose, onComplete };
  const close = () => handlers.current.onClose?.();
  const complete = () => {
    handlers.current.onComplete?.(tour.id);
    handlers.current.onClose?.();
  };
  const forward = () => (isLast ? complete() : setStep(nextStep(index, count)));
  const back = () => setStep(previousStep(index));
  const keyActions = useRef({ close, forward, back });
  keyActions.current = { close, forward, back };

  // Track the target on every animation frame; the spotlight only changes when its rounded
  // box (or the window) does.
  useEffect(() => {
    if (!open || current === undefined) return;
    let raf = 0;
    let clickTarget: HTMLElement | null = null;
    const onTargetClick = () => setStep((i) => nextStep(i, count));
    const tick = () => {
      const el = current.target ? findTarget(current.target) : null;
      const wanted = current.advance === "click" ? el : null;
      if (wanted !== clickTarget) {
        clickTarget?.removeEventListener("click", onTargetClick);
        wanted?.addEventListener("click", onTargetClick);
        clickTarget = wanted;
      }
      const spot = el ? spotlightBox(el.getBoundingClientRect()) : null;
      const vw = window.innerWidth;
      const vh = window.innerHeight;
      setFrame((prev) =>
        prev !== null && sameBox(prev.spot, spot) && prev.vw === vw && prev.vh === vh ? prev : { spot, vw, vh },
      );
      raf = window.requestAnimationFrame(tick);
    };
    tick();
    return () => {
      window.cancelAnimationFrame(raf);
      clickTarget?.removeEventListener("click", onTargetClick);
    };
  }, [open, current, count]);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      const actions = keyActions.current;
      if (e.key === "Escape") actions.close();
      else if (e.key === "ArrowRight" || e.key === "Enter") actions.forward();
      else if (e.key === "ArrowLeft") actions.back();
      else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  useEffect(() => {
    if (open) cardRef.current?.focus({ preventScroll: true });
  }, [open, tour.id]);

  // The card's height is measured after every change; placement uses it.
  useLayoutEffect(() => {
    const el = cardRef.current;
    if (!el) return;
    const h = Math.round(el.getBoundingClientRect().height);
    if (h > 0 && h !== cardHeight) setCardHeight(h);
  });

  if (!open || current === undefined) return null;

  const placement = frame ? placeTourCard(frame.spot, cardHeight, { width: frame.vw, height: frame.vh }) : null;
  const spot = frame?.spot ?? null;

  return createPortal(
    <>
      {frame && (
        <div
          className="amp-tour-layer"
          data-amp-tour-layer=""
          aria-hidden="true"
          style={{ pointerEvents: "none" }}
        >
          {spot ? (
            <div
              className="amp-tour-frame"
              data-amp-tour-frame=""
              style={{ left: spot.left, top: spot.top, width: spot.width, height: spot.height }}
            />
          ) : (
            <div className="amp-tour-dim" data-amp-tour-dim="" />
          )}
        </div>
      )}
      <div
        ref={cardRef}
        role="dialog"
        aria-label={tour.title}
        tabIndex={-1}
        className="amp-tour-card"
        data-amp-tour-card=""
        data-amp-tour-side={placement?.side}
        style={placement ? { left: placement.left, top: placement.top } : { left: 0, top: 0, visibility: "hidden" }}
      >
        <div className="amp-tour-card__meta">
          {`${tour.title} · ${index + 1}/${count}`}
        </div>
        <button type="button" className="amp-tour-card__skip" aria-label="Skip tour" onClick={close}>
          <X size={14} aria-hidden="true" />
        </button>
        <h2 className="amp-tour-card__title">{current.title}</h2>
        <p className="amp-tour-card__body">{current.body}</p>
        {current.advance === "click" && current.target && (
          <p className="amp-tour-card__hint">Click the highlighted control to continue.</p>
        )}
        <div className="amp-tour-card__nav">
          <button type="button" className="amp-tour-btn" disabled={index === 0} onClick={back}>
            Back
          </button>
          <button type="button" className="amp-tour-btn amp-tour-btn--primary" onClick={forward}>
            {isLast ? "Done" : "Next"}
          </button>
        </div>
      </div>
    </>,
    document.body,
  );
}
