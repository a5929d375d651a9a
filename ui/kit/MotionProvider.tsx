// The motion context: the dial for everything below the provider, written as `data-amp` on a
// target element (the document root by default) while the provider exists, and the system's
// reduced-motion preference followed live.
import { createContext, useContext, useLayoutEffect, useSyncExternalStore, type ReactNode } from "react";
import { REDUCED_MOTION_QUERY, toDial, type Dial, type MotionState } from "./motion";
import "./kit.css";

const DialContext = createContext<Dial>(0);

export interface MotionProviderProps {
  dial: number;
  children?: ReactNode;
  /** the element that carries `data-amp`; the document root when omitted */
  target?: HTMLElement | null;
}

export function MotionProvider({ dial, children, target }: MotionProviderProps) {
  const level = toDial(dial);
  useLayoutEffect(() => {
    const el = target ?? document.documentElement;
    const previous = el.getAttribute("data-amp");
    el.setAttribute("data-amp", String(level));
    return () => {
      if (previous === null) el.removeAttribute("data-amp");
      else el.setAttribute("data-amp", previous);
    };
  }, [level, target]);
  return <DialContext.Provider value={level}>{children}</DialContext.Provider>;
}

function subscribeReducedMotion(onChange: () => void): () => void {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return () => {};
  const mq = window.matchMedia(REDUCED_MOTION_QUERY);
  if (typeof mq.addEventListener === "function") {
    mq.addEventListener("change", onChange);
    return () => mq.removeEventListener("change", onChange);
  }
  mq.addListener(onChange);
  return () => mq.removeListener(onChange);
}

function readReducedMotion(): boolean {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return false;
  return window.matchMedia(REDUCED_MOTION_QUERY).matches;
}

/** True while the system asks for reduced motion. */
export function useReducedMotion(): boolean {
  return useSyncExternalStore(subscribeReducedMotion, readReducedMotion, () => false);
}

/** The motion state; a component's own dial, when given, takes the place of the context's. */
export function useMotion(ownDial?: number): MotionState {
  const contextDial = useContext(DialContext);
  const reducedMotion = useReducedMotion();
  return { dial: ownDial === undefined ? contextDial : toDial(ownDial), reducedMotion };
}
