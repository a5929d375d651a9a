// The update card in the bottom-right corner of the workspace: looks for a newer signed
// release 3 s after it appears, every 4 hours, and when the window regains focus at
// least 4 hours after the last look; offers it, installs it with a progress figure and
// lets the application restart into it.

import { useCallback, useEffect, useRef, useState } from "react";
import { Download, LoaderCircle, X } from "lucide-react";
import { errorText } from "../bridge/invoke";
import { checkForUpdate, installUpdate, type Update } from "./update";

export const FIRST_CHECK_DELAY_MS = 3_000;
export const CHECK_INTERVAL_MS = 14_400_000; // 4 hours; also the least age of the last check for a focus check
export const DISMISS_MEMORY_MS = 86_400_000; // 24 hours

export type UpdateState =
  | { kind: "idle" }
  | { kind: "available"; update: Update }
  | { kind: "downloading"; pct: number | null }
  | { kind: "error"; message: string };

export function UpdateBanner() {
  const [state, setState] = useState<UpdateState>({ kind: "idle" });
  const stateRef = useRef(state);
  stateRef.current = state;
  const dismissed = useRef<{ version: string; at: number } | null>(null);
  const installing = useRef(false);
  const lastCheckAt = useRef(0);
  const shown = useRef(false);

  const check = useCallback(async () => {
    if (installing.current) return;
    lastCheckAt.current = Date.now();
    const update = await checkForUpdate();
    if (!update || !shown.current) return;
    const d = dismissed.current;
    if (d && d.version === update.version && Date.now() - d.at < DISMISS_MEMORY_MS) return;
    setState((s) => (s.kind === "downloading" ? s : { kind: "available", update }));
  }, []);

  useEffect(() => {
    shown.current = true;
    const first = setTimeout(() => void check(), FIRST_CHECK_DELAY_MS);
    const every = setInterval(() => void check(), CHECK_INTERVAL_MS);
    const onFocus = () => {
      if (Date.now() - lastCheckAt.current >= CHECK_INTERVAL_MS) void check();
    };
    window.addEventListener("focus", onFocus);
    return () => {
      shown.current = false;
      clearTimeout(first);
      clearInterval(every);
      window.removeEventListener("focus", onFocus);
    };
  }, [check]);

  const dismiss = () => {
    const s = stateRef.current;
    if (s.kind === "available") dismissed.current = { version: s.update.version, at: Date.now() };
    setState({ kind: "idle" });
  };

  const install = async () => {
    const s = stateRef.current;
    if (s.kind !== "available") return;
    installing.current = true;
    setState({ kind: "downloading", pct: null });
    try {
      await installUpdate(s.update, (received, total) =>
        setState({ kind: "downloading", pct: total ? Math.round((received * 100) / total) : null }),
      );
    } catch (error) {
      installing.current = false;
      setState({ kind: "error", message: errorText(error) });
    }
  };

  if (state.kind === "idle") return null;
  const downloading = state.kind === "downloading";

  return (
    <div
      className="fixed right-4 bottom-4 z-[80] w-80 rounded-2xl border border-slate-200 bg-white p-4 shadow-2xl"
      data-testid="update-banner"
      role="status"
    >
      {!downloading && (
        <button
          type="button"
          className="absolute top-2 right-2 rounded-md p-1 text-slate-400 hover:bg-slate-100 hover:text-slate-600"
          title="Dismiss"
          aria-label="Dismiss"
          onClick={dismiss}
        >
          <X className="h-4 w-4" />
        </button>
      )}
      <div className="flex gap-3">
        <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-[#091432] text-[#facc15]">
          {downloading ? <LoaderCircle className="h-4 w-4 animate-spin" /> : <Download className="h-4 w-4" />}
        </div>
        <div className="min-w-0 flex-1 pr-4">
          {state.kind === "available" && (
            <>
              <p className="text-sm font-semibold text-slate-900">Update available</p>
              <p className="mt-1 text-xs text-slate-600" data-testid="update-text">
                {"Orvo Quirn " + state.update.version + " is ready to install."}
                {state.update.body ? " " + state.update.body : ""}
              </p>
              <div className="mt-3 flex gap-2">
                <button
                  type="button"
                  className="rounded-lg bg-[#091432] px-3 py-1.5 text-xs font-medium text-white hover:bg-[#13214a]"
                  onClick={() => void install()}
                >
                  Update &amp; restart
                </button>
                <button
                  type="button"
                  className="rounded-lg px-3 py-1.5 text-xs font-medium text-slate-600 hover:bg-slate-100"
                  onClick={dismiss}
                >
                  Later
                </button>
              </div>
            </>
          )}
          {state.kind === "downloading" && (
            <>
              <p className="text-sm font-semibold text-slate-900">Updating…</p>
              <p className="mt-1 text-xs text-slate-600" data-testid="update-text">
                {(state.pct === null ? "Downloading…" : "Downloading " + state.pct + "%") +
                  " — Orvo Quirn will restart automatically."}
              </p>
            </>
          )}
          {state.kind === "error" && (
            <>
              <p className="text-sm font-semibold text-slate-900">Update failed</p>
              <p className="mt-1 text-xs break-all text-slate-600" data-testid="update-text">
                {state.message}
              </p>
              <div className="mt-3 flex gap-2">
                <button
                  type="button"
                  className="rounded-lg px-3 py-1.5 text-xs font-medium text-slate-600 hover:bg-slate-100"
                  onClick={dismiss}
                >
                  Dismiss
                </button>
              </div>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
