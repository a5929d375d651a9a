// A plain stand-in for a vault view that is not part of this build: a header naming the view.
import type { View } from "./workspace_state";

const VIEW_TITLES: Record<Exclude<View, "note">, string> = {
  cockpit: "Business OS",
  chat: "Chat",
  tags: "Tags",
  dashboards: "Dashboards",
  people: "People",
  reviews: "Reviews",
  housekeeping: "Housekeeping",
  folder: "Folder",
};

export function ViewPlaceholder({ view, detail }: { view: Exclude<View, "note">; detail?: string }) {
  return (
    <div className="flex h-full flex-col" data-testid={"view-" + view}>
      <header
        data-drag-region=""
        className="sticky top-0 flex h-14 shrink-0 items-center gap-2 border-b border-slate-200 bg-white/90 px-6 backdrop-blur"
      >
        <h1 className="text-sm font-bold text-navy">{VIEW_TITLES[view]}</h1>
        {detail && <span className="truncate text-sm text-slate-500">{detail}</span>}
      </header>
    </div>
  );
}
