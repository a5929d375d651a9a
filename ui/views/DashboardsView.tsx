// Dashboards: one table per front-matter type, its most common fields as columns.
import { useRef, useState } from "react";
import { LayoutGrid } from "lucide-react";
import { loadNameOrder } from "../notes/incremental_index";
import { dashboardColumns, groupByType } from "../notes/note_index";
import type { TypeGroup, VaultNote } from "../notes/types";
import { cellText, frontMatterValue } from "./cell_text";
import { perNoteList } from "./memo";
import { ViewFrame } from "./ViewFrame";
import { useWindow } from "./windowing";

export interface DashboardsViewProps {
  notes: readonly VaultNote[];
  onOpenNote: (note: VaultNote) => void;
}

export const MAX_COLUMNS = 6;
/** Every body row is this tall (its text never wraps), so long tables can be windowed. */
export const TABLE_ROW = 36;

const cachedGroups = perNoteList((notes) => groupByType(notes, loadNameOrder(notes)));
const columnsOfGroup = new WeakMap<TypeGroup, string[]>();

function groupColumns(group: TypeGroup): string[] {
  let cols = columnsOfGroup.get(group);
  if (cols === undefined) columnsOfGroup.set(group, (cols = dashboardColumns(group.notes).slice(0, MAX_COLUMNS)));
  return cols;
}

export function DashboardsView({ notes, onOpenNote }: DashboardsViewProps) {
  const [index, setIndex] = useState(0);
  const groups = cachedGroups(notes);
  if (groups.length === 0) {
    return (
      <ViewFrame mark={LayoutGrid} title="Dashboards" testId="view-dashboards">
        <p className="text-sm text-slate-500">
          No typed notes found (notes need a <code className="code-chip">type:</code> in frontmatter).
        </p>
      </ViewFrame>
    );
  }
  const shown = index < groups.length ? index : 0;
  const group = groups[shown];
  return (
    <ViewFrame mark={LayoutGrid} title="Dashboards" subtitle="by type" testId="view-dashboards">
      <div className="mb-4 flex flex-wrap gap-2" data-testid="type-groups">
        {groups.map((g, i) => (
          <button
            key={g.type}
            type="button"
            aria-pressed={i === shown}
            data-type={g.type}
            onClick={() => setIndex(i)}
            className={
              "flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-xs font-semibold tracking-wider uppercase transition " +
              (i === shown ? "bg-navy text-gold" : "border border-slate-200 bg-white text-slate-700 hover:border-gold")
            }
          >
            <span>{g.type}</span>
            <span className="opacity-50">{g.notes.length}</span>
          </button>
        ))}
      </div>
      <TypeTable key={group.type} group={group} onOpenNote={onOpenNote} />
    </ViewFrame>
  );
}

function TypeTable({ group, onOpenNote }: { group: TypeGroup; onOpenNote: (note: VaultNote) => void }) {
  const columns = groupColumns(group);
  const body = useRef<HTMLTableSectionElement>(null);
  const [start, end] = useWindow(group.notes.length, TABLE_ROW, body);
  const rows = group.notes.slice(start, end);
  const after = group.notes.length - end;
  return (
    <div className="thin-scroll overflow-x-auto rounded-xl border border-slate-200 bg-white">
      <table className="w-full border-collapse text-sm" data-testid="dashboard-table" data-rows={group.notes.length}>
        <thead>
          <tr className="bg-navy text-left text-[11px] tracking-wider text-white uppercase">
            <th className="px-3 py-2.5 font-semibold whitespace-nowrap">Name</th>
            {columns.map((c) => (
              <th key={c} className="px-3 py-2.5 font-semibold whitespace-nowrap">
                {c.replaceAll("_", " ")}
              </th>
            ))}
          </tr>
        </thead>
        <tbody ref={body}>
          {start > 0 && <tr aria-hidden="true" style={{ height: start * TABLE_ROW }} />}
          {rows.map((note, i) => (
            <tr
              key={note.abs_path}
              onClick={() => onOpenNote(note)}
              data-path={note.rel_path}
              style={{ height: TABLE_ROW }}
              className={
                "cursor-pointer hover:bg-gold/15 " + ((start + i) % 2 === 1 ? "bg-slate-50" : "")
              }
            >
              <td className="px-3 font-semibold whitespace-nowrap text-slate-900">{note.name}</td>
              {columns.map((c) => (
                <td key={c} className="px-3 whitespace-nowrap text-slate-600">
                  <div className="max-w-[18rem] truncate">{cellText(frontMatterValue(note.frontmatter, c))}</div>
                </td>
              ))}
            </tr>
          ))}
          {after > 0 && <tr aria-hidden="true" style={{ height: after * TABLE_ROW }} />}
        </tbody>
      </table>
    </div>
  );
}
