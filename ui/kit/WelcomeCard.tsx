// A one-time welcome card: shown throughout the run in which it is first seen, hidden in
// later runs (unless `firstSessionOnly` is off) and never again once dismissed.
import { useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { X } from "lucide-react";
import { guidanceFlags } from "../bridge/storage";
import { Mark } from "./MarkProvider";
import { useMotion } from "./MotionProvider";
import { decideWelcome } from "./welcome";

export interface WelcomeNextStep {
  label: string;
  href?: string;
  onClick?: () => void;
}

export interface WelcomeCardProps {
  id: string;
  title: ReactNode;
  body?: ReactNode;
  nextStep?: WelcomeNextStep;
  firstSessionOnly?: boolean;
  showMark?: boolean;
  onDismiss?: () => void;
  dial?: number;
  className?: string;
  children?: ReactNode;
}

export function WelcomeCard({
  id,
  title,
  body,
  nextStep,
  firstSessionOnly = true,
  showMark = true,
  onDismiss,
  dial,
  className,
  children,
}: WelcomeCardProps) {
  const motion = useMotion(dial);
  const titleId = useId();
  const [visible, setVisible] = useState(false);
  const decidedFor = useRef<string | null>(null);

  // Decided once per card instance (and again if it is given another id), before paint.
  useLayoutEffect(() => {
    if (decidedFor.current === id) return;
    decidedFor.current = id;
    const decision = decideWelcome(guidanceFlags.getWelcome(id), guidanceFlags.getWelcomeSession(id), firstSessionOnly);
    if (decision.markSeen) guidanceFlags.setWelcome(id, "seen");
    if (decision.markSession) guidanceFlags.setWelcomeSession(id);
    setVisible(decision.show);
  }, [id, firstSessionOnly]);

  if (!visible) return null;

  const dismiss = () => {
    guidanceFlags.setWelcome(id, "dismissed");
    setVisible(false);
    onDismiss?.();
  };

  return (
    <section
      className={className ? `amp-welcome ${className}` : "amp-welcome"}
      aria-labelledby={titleId}
      data-amp-welcome={id}
    >
      <button type="button" className="amp-welcome__dismiss" aria-label="Dismiss" onClick={dismiss}>
        <X size={14} aria-hidden="true" />
      </button>
      <div className="amp-welcome__head">
        {showMark && motion.dial >= 2 && <Mark state="point" dial={motion.dial} size={36} />}
        <h2 id={titleId} className="amp-welcome__title">
          {title}
        </h2>
      </div>
      {body !== undefined && body !== null && <p className="amp-welcome__body">{body}</p>}
      {children}
      {nextStep &&
        (nextStep.href !== undefined ? (
          <a className="amp-cta" href={nextStep.href} onClick={() => nextStep.onClick?.()}>
            {nextStep.label}
          </a>
        ) : (
          <button type="button" className="amp-cta" onClick={() => nextStep.onClick?.()}>
            {nextStep.label}
          </button>
        ))}
    </section>
  );
}
