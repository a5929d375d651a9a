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
