// The empty state: a centred column with optional skeleton bars, the mark, a title, a short
// body and an action.
import type { ReactNode } from "react";
import { Mark } from "./MarkProvider";
import { isMarkState } from "./marks";
import { useMotion } from "./MotionProvider";

export interface EmptyStateProps {
  title: ReactNode;
  body?: ReactNode;
  action?: ReactNode;
  /** false hides the mark; a state name draws it in that state; otherwise idle-breathe */
  mark?: string | boolean;
  tone?: string;
  ghost?: boolean;
  dial?: number;
  className?: string;
}

export function EmptyState({ title, body, action, mark, tone = "neutral", ghost, dial, className }: EmptyStateProps) {
  const motion = useMotion(dial);
  const state = isMarkState(mark) ? mark : "idle-breathe";
  return (
    <div
      className={className ? `amp-empty ${className}` : "amp-empty"}
      data-amp-empty=""
      data-amp-tone={tone}
    >
      {ghost && (
        <div className="amp-skeleton" aria-hidden="true" data-amp-ghost="">
          <div className="amp-skeleton__bar" style={{ width: "70%" }} />
          <div className="amp-skeleton__bar" style={{ width: "90%" }} />
          <div className="amp-skeleton__bar" style={{ width: "55%" }} />
        </div>
      )}
      {mark !== false && <Mark state={state} dial={motion.dial} size={44} />}
      <div className="amp-empty__title">{title}</div>
      {body !== undefined && body !== null && body !== "" && <div className="amp-empty__body">{body}</div>}
      {action !== undefined && action !== null && <div className="amp-empty__action">{action}</div>}
    </div>
  );
}
