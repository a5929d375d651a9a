// A milestone notice: a status line with a check mark that celebrates a moment once (per id,
// or every time), with a burst behind the check for accented moments when motion allows.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { guidanceFlags } from "../bridge/storage";
import { burstClock, decideMilestone, milestoneFlagId, milestoneRung, type OncePer, type Rung } from "./milestone";
import { momentKind } from "./moments";
import { useMotion } from "./MotionProvider";

export interface MilestoneNoticeProps {
  kind: string;
  id?: string;
  title?: ReactNode;
  message?: ReactNode;
  accent?: boolean;
  dial?: number;
  oncePer?: OncePer;
  onCelebrate?: (kind: string, rung: Rung) => void;
  children?: ReactNode;
}

export function MilestoneNotice({
  kind,
  id,
  title,
  message,
  accent,
  dial,
  oncePer = "id",
  onCelebrate,
  children,
}: MilestoneNoticeProps) {
  const moment = momentKind(kind);
  const motion = useMotion(dial);
  const accented = accent ?? moment.accent;
  const computed = milestoneRung(motion.dial, motion.reducedMotion, accented);
  const [decided, setDecided] = useState<Rung | null>(null);
  const done = useRef(false);

  // The first showing decides, before paint, whether and how strongly to celebrate.
  useLayoutEffect(() => {
    if (done.current) return;
    done.current = true;
    const flagId = milestoneFlagId(id, kind);
    const now = Date.now();
    const decision = decideMilestone({
      oncePer,
      rung: computed,
      stored: oncePer === "always" ? false : guidanceFlags.getMilestone(flagId),
      now,
      lastBurst: burstClock.last,
    });
    if (decision.store) guidanceFlags.setMilestone(flagId);
    if (decision.recordBurst) burstClock.record(now);
    setDecided(decision.rung);
    if (decision.celebrate) onCelebrate?.(kind, decision.rung);
  }, []);

  const rung: Rung = oncePer === "always" ? computed : (decided ?? computed);
  return (
    <div
      role="status"
      aria-live="polite"
      className="amp-milestone"
      data-amp-milestone=""
      data-amp-moment={kind}
      data-amp-rung={rung}
      data-amp-accent={accented ? "" : undefined}
    >
      <span className="amp-milestone__check" aria-hidden="true">
        {rung === 2 && <span className="amp-milestone__burst" data-amp-burst="" />}
        <span className="amp-milestone__disc">
          <svg width="16" height="16" viewBox="0 0 24 24" fill="none">
            <path
              className="amp-milestone__tick"
              d="M5 12.5l4.5 4.5L19 7.5"
              stroke="currentColor"
              strokeWidth="3"
              strokeLinecap="round"
              strokeLinejoin="round"
            />
          </svg>
        </span>
      </span>
      <div>
        <div className="amp-milestone__label">{title ?? moment.title}</div>
        {message !== undefined && message !== null && <div className="amp-milestone__message">{message}</div>}
        {children}
      </div>
    </div>
  );
}
