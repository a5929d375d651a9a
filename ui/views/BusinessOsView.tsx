// The Business OS cockpit: vision, company Rocks, scorecard, reviews due and the shape of
// the knowledge base on one page; the Alignment tab shows which personal Rocks serve
// each company Rock.
import { useState, type ReactNode } from "react";
import {
  Building2,
  ChevronRight,
  ClipboardList,
  Database,
  Gauge,
  GitBranch,
  ListChecks,
  Target,
  Users,
} from "lucide-react";
import type { VaultNote } from "../notes/types";
import { barPercent, businessOs, ladderedTo, type CompanyRock, type PersonRocks } from "./business_os";
import { personPlans, reviewSchedule, localToday } from "./schedule";
import { ViewFrame } from "./ViewFrame";

export interface BusinessOsViewProps {
  notes: readonly VaultNote[];
  onOpenNote: (note: VaultNote) => void;
  /** Today as year-month-day; the current local date when the view is shown, unless given. */
  today?: string;
}

export const MAX_REVIEWS_SHOWN = 8;
export const MAX_TYPES_SHOWN = 8;

type Tab = "cockpit" | "alignment";

/** Card colours of the company Rocks, by id. */
export const ROCK_COLOURS: Record<string, string> = {
  O1: "from-violet-100 border-violet-300",
  O2: "from-emerald-100 border-emerald-300",
  O3: "from-emerald-100 border-emerald-300",
  O4: "from-amber-100 border-amber-300",
  O5: "from-sky-100 border-sky-300",
  O6: "from-rose-100 border-rose-300",
};
const OTHER_ROCK_COLOUR = "from-slate-100 border-slate-300";

function Heading({ icon, children, action }: { icon: ReactNode; children: ReactNode; action?: ReactNode }) {
  return (
    <div className="mb-3 flex items-center gap-2">
      {icon}
      <h2 className="text-xs font-bold tracking-wider text-navy uppercase">{children}</h2>
      {action && <div className="ml-auto">{action}</div>}
    </div>
  );
}

function Dashed({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <div className="rounded-xl border-2 border-dashed border-slate-200 p-6 text-center text-sm text-slate-500" data-testid={testId}>
      {children}
    </div>
  );
}

function IdBadge({ id, onDark }: { id: string; onDark?: boolean }) {
  return (
    <span
      className={
        "shrink-0 rounded-md px-2 py-0.5 text-xs font-bold text-gold " + (onDark ? "bg-white/10 ring-1 ring-gold/40" : "bg-navy")
      }
    >
      {id}
    </span>
  );
}

export function BusinessOsView({ notes, onOpenNote, today }: BusinessOsViewProps) {
  const [tab, setTab] = useState<Tab>("cockpit");
  const [shownOn] = useState(() => today ?? localToday());
  const os = businessOs(notes);
  // A click looks its one note up: no map of every path is made for it.
  const open = (path: string | undefined) => {
    const note = path === undefined ? undefined : notes.find((n) => n.rel_path === path);
    if (note) onOpenNote(note);
  };

  const tabButton = (id: Tab, label: string, Icon: typeof Gauge) => (
    <button
      type="button"
      onClick={() => setTab(id)}
      aria-pressed={tab === id}
      data-testid={"tab-" + id}
      className={
        "flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-[13px] font-semibold transition " +
        (tab === id ? "bg-gold text-navy" : "text-slate-600 hover:bg-slate-100")
      }
    >
      <Icon size={14} aria-hidden="true" />
      {label}
    </button>
  );

  return (
    <ViewFrame
      mark={Gauge}
      title="Business OS"
      maxWidth="72rem"
      testId="view-cockpit"
      actions={
        <>
          {tabButton("cockpit", "Cockpit", Gauge)}
          {tabButton("alignment", "Alignment", GitBranch)}
        </>
      }
    >
      {tab === "cockpit" ? (
        <Cockpit notes={notes} today={today ?? shownOn} open={open} onOpenNote={onOpenNote} />
      ) : (
        <Alignment rocks={os.companyRocks} cascade={os.cascade} />
      )}
    </ViewFrame>
  );
}

function Cockpit({
  notes,
  today,
  open,
  onOpenNote,
}: {
  notes: readonly VaultNote[];
  today: string;
  open: (path: string | undefined) => void;
  onOpenNote: (note: VaultNote) => void;
}) {
  const { vision, companyRocks, scorecard, pulse } = businessOs(notes);
  const team = personPlans(notes).length;
  const due = reviewSchedule(notes, today).filter((r) => r.bucket !== "upcoming");
  const shown = due.slice(0, MAX_REVIEWS_SHOWN);
  const anyOverdue = due.some((r) => r.bucket === "overdue");
  const types = pulse.byType.slice(0, MAX_TYPES_SHOWN);
  const largest = types.length > 0 ? types[0].count : 0;

  return (
    <div className="space-y-6">
      {/* hero */}
      <section className="relative overflow-hidden rounded-2xl bg-navy p-7 text-white" data-testid="hero">
        <div
          aria-hidden="true"
          className="pointer-events-none absolute -top-24 -right-24 h-72 w-72 rounded-full bg-gold/10"
        />
        <div className="relative">
          <div className="text-[11px] font-bold tracking-[0.2em] text-gold uppercase">Be Exceptional</div>
          {vision.purpose !== undefined && (
            <h2 className="mt-3 max-w-3xl text-2xl leading-tight font-bold sm:text-3xl" data-testid="purpose">
              {vision.purpose}
            </h2>
          )}
          {vision.positioning !== undefined && (
            <p className="mt-3 max-w-3xl text-sm text-slate-300" data-testid="positioning">
              {vision.positioning}
            </p>
          )}
          {vision.promise !== undefined && (
            <p className="mt-3 text-sm text-gold-soft italic" data-testid="promise">
              “{vision.promise}”
            </p>
          )}
          {vision.exceptional.length > 0 && (
            <div className="mt-4 flex flex-wrap gap-2" data-testid="exceptional">
              {vision.exceptional.map((e, i) => (
                <span key={i} className="rounded-full border border-white/15 bg-white/10 px-3 py-1 text-xs">
                  {e}
                </span>
              ))}
            </div>
          )}
          {vision.notePath !== undefined && (
            <button
              type="button"
              onClick={() => open(vision.notePath)}
              className="mt-5 flex items-center gap-1 text-sm font-semibold text-gold hover:underline"
              data-testid="vision-link"
            >
              Vision & Mission <ChevronRight size={14} aria-hidden="true" />
            </button>
          )}
        </div>
      </section>

      {/* tiles */}
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-4" data-testid="tiles">
        <Tile icon={<Target size={16} />} value={companyRocks.length} label="Company Rocks" />
        <Tile icon={<Users size={16} />} value={team} label="Team members" />
        <Tile icon={<Building2 size={16} />} value={pulse.clientCount} label="Clients" />
        <Tile icon={<ClipboardList size={16} />} value={due.length} label="Reviews due" alert={anyOverdue} />
      </div>

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-3">
        <div className="min-w-0 space-y-6 lg:col-span-2">
          <section data-testid="company-rocks">
            <Heading icon={<Target size={14} className="text-gold" aria-hidden="true" />}>Company Rocks</Heading>
            {companyRocks.length === 0 ? (
              <Dashed>No company Rocks parsed yet.</Dashed>
            ) : (
              <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
                {companyRocks.map((r) => (
                  <RockCard key={r.id} rock={r} />
                ))}
              </div>
            )}
          </section>

          <section data-testid="scorecard">
            <Heading
              icon={<ListChecks size={14} className="text-gold" aria-hidden="true" />}
              action={
                scorecard.notePath !== undefined && (
                  <button
                    type="button"
                    onClick={() => open(scorecard.notePath)}
                    className="text-xs font-semibold text-slate-500 hover:text-navy"
                    data-testid="scorecard-link"
                  >
                    open note →
                  </button>
                )
              }
            >
              Weekly Scorecard
            </Heading>
            {scorecard.sections.length === 0 ? (
              <Dashed>No scorecard parsed yet.</Dashed>
            ) : (
              <div className="space-y-3">
                {scorecard.sections.map((s, i) => (
                  <div key={i} className="overflow-hidden rounded-xl border border-slate-200 bg-white" data-testid="scorecard-section">
                    <div className="border-b border-slate-100 bg-slate-50 px-4 py-2 text-xs font-bold tracking-wider text-navy uppercase">
                      {s.name}
                    </div>
                    {/* Fixed columns, so that every section's table lines up with the others. */}
                    <table className="w-full table-fixed text-sm">
                      <colgroup>
                        <col className="w-12" />
                        <col />
                        <col className="w-36" />
                        <col className="w-24" />
                      </colgroup>
                      <tbody>
                        {s.rows.map((row, j) => (
                          <tr key={j} className="border-t border-slate-100 first:border-t-0">
                            <td className="py-2 pr-2 pl-4 align-top text-slate-400 tabular-nums">{row.n}</td>
                            <td className="py-2 pr-3 align-top break-words text-slate-800">{row.measurable}</td>
                            <td className="truncate py-2 pr-3 align-top text-slate-500" title={row.owner}>
                              {row.owner}
                            </td>
                            <td className="py-2 pr-4 text-right align-top font-semibold break-words text-slate-900">
                              {row.target}
                            </td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </div>
                ))}
              </div>
            )}
          </section>
        </div>

        <div className="min-w-0 space-y-6">
          <section data-testid="reviews-due">
            <Heading icon={<ClipboardList size={14} className="text-gold" aria-hidden="true" />}>Reviews due</Heading>
            {shown.length === 0 ? (
              <p className="rounded-xl border border-slate-200 bg-white p-4 text-sm text-slate-500">
                Nothing overdue or due soon. 🎉
              </p>
            ) : (
              <ul className="overflow-hidden rounded-xl border border-slate-200 bg-white">
                {shown.map((r) => (
                  <li key={r.note.abs_path} className="border-t border-slate-100 first:border-t-0">
                    <button
                      type="button"
                      onClick={() => onOpenNote(r.note)}
                      data-path={r.note.rel_path}
                      className="flex w-full items-center gap-2.5 px-4 py-2 text-left hover:bg-gold/10"
                    >
                      <span
                        aria-hidden="true"
                        className={"h-2 w-2 shrink-0 rounded-full " + (r.bucket === "overdue" ? "bg-rose-500" : "bg-amber-400")}
                      />
                      <span className="min-w-0 flex-1 truncate text-sm text-slate-800">{r.note.name}</span>
                      <span className="shrink-0 text-xs text-slate-400">{r.reviewDate}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>

          <section data-testid="knowledge-base">
            <Heading icon={<Database size={14} className="text-gold" aria-hidden="true" />}>Knowledge base</Heading>
            <div className="rounded-xl border border-slate-200 bg-white p-4">
              <div className="text-3xl font-bold text-navy" data-testid="notes-total">
                {pulse.notesTotal}
              </div>
              <div className="mb-3 text-xs text-slate-500">notes in the vault</div>
              <ul className="space-y-1.5">
                {types.map((t) => {
                  const pct = barPercent(t.count, largest);
                  return (
                    <li key={t.type} className="flex items-center gap-2 text-xs" data-type={t.type}>
                      <span className="w-24 shrink-0 truncate text-slate-600">{t.type}</span>
                      <span className="h-1.5 flex-1 overflow-hidden rounded-full bg-slate-100">
                        <span className="block h-full rounded-full bg-gold" style={{ width: pct + "%" }} data-pct={pct} />
                      </span>
                      <span className="w-8 shrink-0 text-right font-semibold text-slate-700">{t.count}</span>
                    </li>
                  );
                })}
              </ul>
            </div>
          </section>
        </div>
      </div>
    </div>
  );
}

function Tile({ icon, value, label, alert }: { icon: ReactNode; value: number; label: string; alert?: boolean }) {
  return (
    <div
      className={"rounded-xl border bg-white p-4 " + (alert ? "border-rose-200 text-rose-600" : "border-slate-200 text-navy")}
      data-testid={"tile-" + label}
      data-alert={alert ? "" : undefined}
    >
      <div className={alert ? "text-rose-500" : "text-gold"} aria-hidden="true">
        {icon}
      </div>
      <div className="mt-2 text-3xl font-bold">{value}</div>
      <div className={"text-xs " + (alert ? "text-rose-500" : "text-slate-500")}>{label}</div>
    </div>
  );
}

function RockCard({ rock }: { rock: CompanyRock }) {
  return (
    <div
      className={"rounded-xl border bg-linear-to-br to-white p-4 " + (ROCK_COLOURS[rock.id] ?? OTHER_ROCK_COLOUR)}
      data-testid="rock-card"
      data-id={rock.id}
    >
      <div className="flex items-center gap-2">
        <IdBadge id={rock.id} />
        {rock.track !== undefined && (
          <span className="ml-auto truncate text-[10px] font-semibold tracking-wider text-slate-500 uppercase">{rock.track}</span>
        )}
      </div>
      <p className="mt-2 text-sm text-slate-800">{rock.desc}</p>
      {rock.ladderCount > 0 && (
        <p className="mt-2 text-xs text-slate-500" data-testid="ladder-count">
          {rock.ladderCount} individual Rock{rock.ladderCount > 1 ? "s" : ""} ladder up
        </p>
      )}
    </div>
  );
}

function Alignment({ rocks, cascade }: { rocks: readonly CompanyRock[]; cascade: readonly PersonRocks[] }) {
  return (
    <section data-testid="alignment">
      <Heading icon={<GitBranch size={14} className="text-gold" aria-hidden="true" />}>
        Alignment — how individual Rocks ladder to company goals
      </Heading>
      {rocks.length === 0 ? (
        <Dashed>No company Rocks parsed yet.</Dashed>
      ) : (
        <div className="space-y-4">
          {rocks.map((r) => {
            const ladders = ladderedTo(cascade, r.id);
            return (
              <div key={r.id} className="overflow-hidden rounded-xl border border-slate-200 bg-white" data-testid="alignment-card" data-id={r.id}>
                <div className="flex items-center gap-3 bg-navy px-4 py-3 text-white">
                  <IdBadge id={r.id} onDark />
                  <span className="min-w-0 flex-1 text-sm font-semibold">{r.desc}</span>
                  {r.track !== undefined && (
                    <span className="shrink-0 text-[10px] font-semibold tracking-wider text-gold uppercase">{r.track}</span>
                  )}
                </div>
                {ladders.length === 0 ? (
                  <p className="px-4 py-3 text-sm text-slate-500">No individual Rocks ladder to this yet.</p>
                ) : (
                  <ul>
                    {ladders.map((l, i) => (
                      <li key={i} className="flex items-center gap-2 border-t border-slate-100 px-4 py-2 text-sm first:border-t-0">
                        <b className="w-40 shrink-0 truncate text-slate-900">{l.person}</b>
                        <ChevronRight size={14} className="shrink-0 text-slate-300" aria-hidden="true" />
                        <span className="min-w-0 flex-1 text-slate-700">{l.rock.title}</span>
                      </li>
                    ))}
                  </ul>
                )}
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}
