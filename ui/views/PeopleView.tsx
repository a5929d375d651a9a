// People: a small directory built from person-plan notes — who each person is, whom they
// report to, who reports to them and which notes name them as owner.
import { useState } from "react";
import { ChevronRight, ClipboardList, FileText, GitBranch, Users } from "lucide-react";
import type { VaultNote } from "../notes/types";
import { firstName, personPlans, type OwnedNote, type PersonPlan } from "./schedule";
import { ViewFrame } from "./ViewFrame";

export interface PeopleViewProps {
  notes: readonly VaultNote[];
  onOpenNote: (note: VaultNote) => void;
}

function Badge({ name, large, accent }: { name: string; large?: boolean; accent?: boolean }) {
  return (
    <span
      aria-hidden="true"
      className={
        "flex shrink-0 items-center justify-center rounded-full font-bold " +
        (large ? "h-14 w-14 text-xl " : "h-7 w-7 text-xs ") +
        (accent ? "bg-gold text-navy" : "bg-slate-200 text-slate-700")
      }
    >
      {Array.from(name)[0] ?? "?"}
    </span>
  );
}

function Title({ icon, children }: { icon: React.ReactNode; children: React.ReactNode }) {
  return (
    <h2 className="mb-3 flex items-center gap-2 text-xs font-bold tracking-wider text-navy uppercase">
      {icon}
      {children}
    </h2>
  );
}

function areasOf(owned: readonly OwnedNote[]): [string, OwnedNote[]][] {
  const areas = new Map<string, OwnedNote[]>();
  for (const o of owned) {
    const list = areas.get(o.area);
    if (list) list.push(o);
    else areas.set(o.area, [o]);
  }
  return [...areas]; // owned notes come sorted by area, so the areas are in order
}

export function PeopleView({ notes, onOpenNote }: PeopleViewProps) {
  const plans = personPlans(notes);
  const [chosen, setChosen] = useState<{ name: string; index: number } | null>(null);

  // A click looks its one note up: no map of every path is made for it.
  const open = (path: string) => {
    const note = notes.find((n) => n.rel_path === path);
    if (note) onOpenNote(note);
  };

  let selected: PersonPlan | undefined = plans[0];
  if (chosen) {
    selected =
      plans[chosen.index]?.name === chosen.name ? plans[chosen.index] : (plans.find((p) => p.name === chosen.name) ?? plans[0]);
  }
  const choose = (plan: PersonPlan) => setChosen({ name: plan.name, index: plans.indexOf(plan) });

  return (
    <ViewFrame mark={Users} title="People" subtitle={String(plans.length)} testId="view-people">
      {selected === undefined ? (
        <div className="rounded-xl border-2 border-dashed border-slate-200 p-6 text-sm text-slate-500" data-testid="people-empty">
          No person-plan notes found. Add <code className="code-chip">type: person-plan</code> and{" "}
          <code className="code-chip">person: "[[Name]]"</code> frontmatter to a note to populate this view.
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-6 md:grid-cols-[260px_minmax(0,1fr)]">
          <div>
            <Title icon={<Users size={14} className="text-gold" aria-hidden="true" />}>People ({plans.length})</Title>
            <ul className="space-y-1" data-testid="people-list">
              {plans.map((p, i) => {
                const on = p === selected;
                return (
                  <li key={p.notePath + "#" + i}>
                    <button
                      type="button"
                      onClick={() => choose(p)}
                      aria-pressed={on}
                      data-person={p.name}
                      className={
                        "flex w-full items-center gap-3 rounded-xl px-3 py-2 text-left transition " +
                        (on ? "bg-navy text-white" : "hover:bg-white")
                      }
                    >
                      <Badge name={p.name} accent={on} />
                      <span className="min-w-0 flex-1">
                        <span className="block truncate text-sm font-semibold">{p.name}</span>
                        <span className={"block truncate text-xs " + (on ? "text-slate-300" : "text-slate-500")}>{p.role}</span>
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          </div>
          <PersonDetail plan={selected} plans={plans} onOpen={open} onChoose={choose} />
        </div>
      )}
    </ViewFrame>
  );
}

function PersonDetail({
  plan,
  plans,
  onOpen,
  onChoose,
}: {
  plan: PersonPlan;
  plans: readonly PersonPlan[];
  onOpen: (path: string) => void;
  onChoose: (plan: PersonPlan) => void;
}) {
  const reports = plans.filter((p) => p.reportsTo === plan.name);
  const first = firstName(plan.name);
  return (
    <div className="min-w-0 space-y-6" data-testid="person-detail">
      <div className="rounded-2xl bg-navy p-5 text-white">
        <div className="flex items-center gap-4">
          <Badge name={plan.name} large accent />
          <div className="min-w-0 flex-1">
            <h2 className="truncate text-xl font-bold">{plan.name}</h2>
            <div className="truncate text-sm text-slate-300">{plan.role}</div>
          </div>
          {plan.team !== "" && (
            <div className="shrink-0 text-[11px] font-semibold tracking-wider text-gold uppercase">{plan.team}</div>
          )}
        </div>
        <div className="mt-4 flex flex-wrap items-center gap-x-5 gap-y-1 text-sm text-slate-300">
          {plan.reportsTo !== undefined && (
            <span data-testid="reports-to">
              Reports to <b className="text-white">{plan.reportsTo}</b>
            </span>
          )}
          {reports.length > 0 && (
            <span data-testid="report-count">
              {reports.length} direct report{reports.length > 1 ? "s" : ""}
            </span>
          )}
          <button type="button" onClick={() => onOpen(plan.notePath)} className="ml-auto font-semibold text-gold hover:underline">
            Open plan (Rocks · OKRs · Scorecard) →
          </button>
        </div>
      </div>

      <button
        type="button"
        onClick={() => onOpen(plan.notePath)}
        data-testid="quarterly-plan"
        className="flex w-full items-center gap-3 rounded-xl border border-slate-200 bg-white px-4 py-3 text-left transition hover:border-gold hover:shadow-sm"
      >
        <ClipboardList size={18} className="shrink-0 text-gold" aria-hidden="true" />
        <span className="min-w-0 flex-1">
          <span className="block text-sm font-semibold text-slate-900">Quarterly Plan</span>
          <span className="block truncate text-xs text-slate-500">Role, Rocks, OKRs and scorecard for {first}</span>
        </span>
        <ChevronRight size={16} className="shrink-0 text-slate-300" aria-hidden="true" />
      </button>

      {reports.length > 0 && (
        <div>
          <Title icon={<GitBranch size={14} className="text-gold" aria-hidden="true" />}>Direct reports</Title>
          <div className="flex flex-wrap gap-2" data-testid="direct-reports">
            {reports.map((r, i) => (
              <button
                key={r.notePath + "#" + i}
                type="button"
                onClick={() => onChoose(r)}
                data-person={r.name}
                className="flex items-center gap-2 rounded-full border border-slate-200 bg-white py-1 pr-3 pl-1 text-sm hover:border-gold"
              >
                <Badge name={r.name} />
                {r.name}
              </button>
            ))}
          </div>
        </div>
      )}

      <div>
        <Title icon={<FileText size={14} className="text-gold" aria-hidden="true" />}>
          Owned by {first} ({plan.owned.length})
        </Title>
        {plan.owned.length === 0 ? (
          <div className="rounded-xl border-2 border-dashed border-slate-200 p-5 text-sm text-slate-500">
            No notes list {first} as <code className="code-chip">owner</code> yet.
          </div>
        ) : (
          <div className="space-y-3" data-testid="owned-notes">
            {areasOf(plan.owned).map(([area, list]) => (
              <div key={area} className="overflow-hidden rounded-xl border border-slate-200 bg-white">
                <div className="border-b border-slate-100 px-4 py-2 text-[11px] font-semibold tracking-wider text-slate-500 uppercase">
                  {area}
                </div>
                {list.map((o) => (
                  <button
                    key={o.path}
                    type="button"
                    onClick={() => onOpen(o.path)}
                    data-path={o.path}
                    className="flex w-full items-center gap-3 px-4 py-2 text-left hover:bg-gold/10"
                  >
                    <span className="w-20 shrink-0 truncate rounded bg-slate-100 px-1.5 py-0.5 text-center text-[10px] font-semibold tracking-wider text-slate-600 uppercase">
                      {o.type}
                    </span>
                    <span className="min-w-0 flex-1 truncate text-sm text-slate-800">{o.title}</span>
                    <ChevronRight size={14} className="shrink-0 text-slate-300" aria-hidden="true" />
                  </button>
                ))}
              </div>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
