// The sync bar under the vault picker of a git vault: the Sync button, a one-line
// status and the automatic/manual switch.
import { Check, CloudUpload, GitPullRequest, LoaderCircle, RefreshCw, TriangleAlert } from "lucide-react";
import type { SyncBarProps, SyncMode, SyncState } from "./sync_seam";

export const SYNC_BUTTON_HINT = "Commit and propose for review (opens a PR)";
export const MODE_SWITCH_HINT = "Toggle automatic syncing on save";

export type SyncLineKind = "syncing" | "error" | "ahead" | "dirty" | "ok";

export interface SyncLine {
  kind: SyncLineKind;
  text: string;
}

/** What the status line shows: the first matching row wins. */
export function syncLine(state: SyncState): SyncLine {
  const message = state.message ?? "";
  if (state.phase === "syncing") return { kind: "syncing", text: "Syncing…" };
  if (state.phase === "error") return { kind: "error", text: "Sync failed" };
  if (state.ahead > 0) {
    const text = message.startsWith("Proposed for review") ? message : `${state.ahead} awaiting review`;
    return { kind: "ahead", text };
  }
  if (state.dirty) return { kind: "dirty", text: "Unsaved changes" };
  if (state.phase === "ok" && message !== "") return { kind: "ok", text: message };
  return { kind: "ok", text: "Up to date" };
}

/** The Sync button's tooltip: the last message or error, else what the button does. */
export function syncButtonTitle(state: SyncState): string {
  return state.message ? state.message : SYNC_BUTTON_HINT;
}

export function modeLabel(mode: SyncMode): string {
  return mode === "auto" ? "Auto-sync on save" : "Manual sync";
}

function LineMark({ kind }: { kind: SyncLineKind }) {
  const size = 12;
  switch (kind) {
    case "syncing":
      return <LoaderCircle size={size} className="shrink-0 animate-spin text-slate-400" aria-hidden="true" />;
    case "error":
      return <TriangleAlert size={size} className="shrink-0 text-red-600" aria-hidden="true" />;
    case "ahead":
      return <GitPullRequest size={size} className="shrink-0 text-amber-600" aria-hidden="true" />;
    case "dirty":
      return <CloudUpload size={size} className="shrink-0 text-amber-600" aria-hidden="true" />;
    case "ok":
      return <Check size={size} className="shrink-0 text-emerald-600" aria-hidden="true" />;
  }
}

const LINE_COLOUR: Record<SyncLineKind, string> = {
  syncing: "text-slate-500",
  error: "text-red-600",
  ahead: "text-amber-600",
  dirty: "text-amber-600",
  ok: "text-slate-500",
};

export function SyncBar({ mode, state, onSync, onToggleMode }: SyncBarProps) {
  const line = syncLine(state);
  const syncing = state.phase === "syncing";
  return (
    <div className="mt-2 space-y-1.5" data-testid="sync-bar">
      <div className="flex items-center gap-2">
        <button
          type="button"
          className="flex shrink-0 items-center gap-1 rounded-md border border-slate-200 bg-slate-100 px-2 py-1 text-xs font-bold text-navy hover:border-gold disabled:cursor-default disabled:opacity-50 disabled:hover:border-slate-200"
          title={syncButtonTitle(state)}
          disabled={syncing}
          onClick={() => onSync()}
          data-testid="sync-button"
        >
          <RefreshCw size={12} aria-hidden="true" />
          Sync
        </button>
        <div className="flex min-w-0 flex-1 items-center gap-1" data-testid="sync-status" data-kind={line.kind}>
          <LineMark kind={line.kind} />
          <span className={`truncate text-xs font-semibold ${LINE_COLOUR[line.kind]}`}>{line.text}</span>
        </div>
      </div>
      <button
        type="button"
        className="flex items-center gap-1.5 text-[10px] font-bold tracking-wide text-slate-500 uppercase hover:text-navy"
        title={MODE_SWITCH_HINT}
        onClick={() => onToggleMode()}
        data-testid="sync-mode"
        data-mode={mode}
      >
        <span
          className={`inline-block h-1.5 w-1.5 rounded-full ${mode === "auto" ? "bg-emerald-500" : "bg-slate-400"}`}
          aria-hidden="true"
        />
        {modeLabel(mode)}
      </button>
    </div>
  );
}
