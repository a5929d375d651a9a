// What stands in for a note (body, preview, card, graph) that cannot be drawn: its text as
// plain, escaped text under a short notice, so one broken note never blanks the window.
// `DrawGuard` catches any error thrown while drawing its children and shows that instead.
import { Component } from "react";
import type { ErrorInfo, ReactNode } from "react";

export const CANNOT_DRAW = "This note could not be drawn";

export function PlainNote({ text }: { text: string }) {
  return (
    <div className="note-plain" data-testid="note-plain">
      <p className="note-plain-notice" role="note">
        {CANNOT_DRAW}
      </p>
      {text !== "" && <pre className="note-plain-text">{text}</pre>}
    </div>
  );
}

interface DrawGuardProps {
  // The text shown when drawing fails; a new text tries drawing again.
  text: string;
  children: ReactNode;
}

interface DrawGuardState {
  failedFor: string | null;
}

export class DrawGuard extends Component<DrawGuardProps, DrawGuardState> {
  state: DrawGuardState = { failedFor: null };

  static getDerivedStateFromError(): Partial<DrawGuardState> {
    return { failedFor: "" };
  }

  componentDidCatch(_error: unknown, _info: ErrorInfo): void {
    // Remember which text failed, so that another text is tried afresh.
    this.setState({ failedFor: this.props.text });
  }

  componentDidUpdate(prev: DrawGuardProps): void {
    if (prev.text !== this.props.text && this.state.failedFor !== null && this.state.failedFor !== this.props.text) {
      this.setState({ failedFor: null });
    }
  }

  render(): ReactNode {
    if (this.state.failedFor !== null) return <PlainNote text={this.props.text} />;
    return this.props.children;
  }
}
