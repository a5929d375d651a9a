// The whole-window screens of the workspace outside its "ready" phase, and the main
// area's empty state when no note is open.
import { FolderSearch, LoaderCircle, TriangleAlert } from "lucide-react";
import { EmptyState } from "../kit/EmptyState";

export function LoadingScreen() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 bg-page text-slate-500" role="status">
      <LoaderCircle size={28} className="animate-spin text-navy" aria-hidden="true" />
      <p className="text-sm font-medium">Loading the Quirn…</p>
    </div>
  );
}

/** The main area while what it shows waits for the note index (or the open note's text). */
export function IndexPending({ what }: { what: "note" | "view" }) {
  return (
    <div
      className="flex h-full flex-col items-center justify-center gap-2 text-slate-400"
      role="status"
      data-testid={what === "note" ? "note-pending" : "view-pending"}
    >
      <LoaderCircle size={20} className="animate-spin" aria-hidden="true" />
      <p className="text-xs font-medium">{what === "note" ? "Opening the note…" : "Indexing notes…"}</p>
    </div>
  );
}

/** A quiet mark while the note index loads: backlinks, search and views fill in after. */
export function IndexingBadge() {
  return (
    <div
      className="pointer-events-none fixed bottom-3 left-1/2 z-40 flex -translate-x-1/2 items-center gap-1.5 rounded-full bg-white/90 px-3 py-1 text-[11px] font-medium text-slate-500 shadow-sm ring-1 ring-slate-200"
      role="status"
      data-testid="index-pending"
    >
      <LoaderCircle size={12} className="animate-spin" aria-hidden="true" />
      Indexing notes…
    </div>
  );
}

export function ErrorScreen({ text, onChooseFolder }: { text: string; onChooseFolder: () => void }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 bg-page px-6 text-center" role="alert">
      <TriangleAlert size={32} className="text-rose-500" aria-hidden="true" />
      <h1 className="text-lg font-bold text-navy">Something went wrong</h1>
      <p className="max-w-[28rem] text-sm break-words text-slate-500" data-testid="error-text">
        {text}
      </p>
      <button
        type="button"
        className="mt-2 rounded-lg bg-navy px-4 py-2 text-sm font-semibold text-white hover:bg-navy-hover"
        onClick={onChooseFolder}
      >
        Choose a different folder
      </button>
    </div>
  );
}

export function WelcomeScreen({ onSelectFolder }: { onSelectFolder: () => void }) {
  return (
    <div className="flex h-full items-center justify-center bg-page" data-testid="welcome-screen">
      <EmptyState
        mark="point"
        title="Welcome to Orvo Quirn"
        body={
          <>
            Your team's knowledge vault, read straight from disk — nothing copied, nothing uploaded. Point Quirn at
            your <strong>Quirn</strong> folder (the one with <code className="code-chip">00 Home</code>,{" "}
            <code className="code-chip">10 Strategy</code>, …) — your synced OneDrive copy or a Git clone. Add more
            and switch anytime.
          </>
        }
        action={
          <button
            type="button"
            className="mt-3 flex items-center gap-2 rounded-xl bg-navy px-6 py-3 text-base font-semibold text-white shadow-lg hover:bg-navy-hover"
            onClick={onSelectFolder}
          >
            <FolderSearch size={20} className="text-gold" /> Select Quirn Folder
          </button>
        }
      />
    </div>
  );
}

export function NothingOpen() {
  return (
    <div className="flex h-full items-center justify-center">
      <EmptyState
        mark="idle-breathe"
        title="Nothing open yet"
        body="Pick a note from the sidebar, or press ⌘K to jump to one by name. Your most-visited notes surface under Favorites and Recent."
      />
    </div>
  );
}
