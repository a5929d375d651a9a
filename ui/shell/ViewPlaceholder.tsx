// A plain stand-in for a vault view that is not part of this build: a header naming the view.

export function ViewPlaceholder({ id, title, detail }: { id: string; title: string; detail?: string }) {
  return (
    <div className="flex h-full flex-col" data-testid={"view-" + id}>
      <header
        data-drag-region=""
        className="sticky top-0 flex h-14 shrink-0 items-center gap-2 border-b border-slate-200 bg-white/90 px-6 backdrop-blur"
      >
        <h1 className="text-sm font-bold text-navy">{title}</h1>
        {detail && <span className="truncate text-sm text-slate-500">{detail}</span>}
      </header>
    </div>
  );
}
