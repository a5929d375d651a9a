// The mark slot: every user of the kit draws the mascot through the installed component,
// giving it a state, the dial and a size in pixels. The default is the stub mark.
import { createContext, useContext, type ComponentType, type ReactNode } from "react";
import type { MarkState } from "./marks";
import { StubMark } from "./StubMark";

export interface MarkProps {
  state: MarkState;
  dial: number;
  size: number;
}

export type MarkComponent = ComponentType<MarkProps>;

const MarkContext = createContext<MarkComponent>(StubMark as MarkComponent);

export function MarkProvider({ component, children }: { component: MarkComponent; children?: ReactNode }) {
  return <MarkContext.Provider value={component}>{children}</MarkContext.Provider>;
}

/** Draws the installed mark. */
export function Mark(props: MarkProps) {
  const Component = useContext(MarkContext);
  return <Component {...props} />;
}
