// A small radial drawing of the note (centre) and the notes it links with.
import { useMemo } from "react";
import type { KeyboardEvent } from "react";
import type { VaultNote } from "../notes/types";
import { CENTRE, GRAPH_HEIGHT, GRAPH_WIDTH, connections, moreConnections, placeNeighbours } from "./graph";

export interface ConnectionsGraphProps {
  outgoing: readonly VaultNote[];
  backlinks: readonly VaultNote[];
  onOpenNote: (note: VaultNote) => void;
}

export function ConnectionsGraph({ outgoing, backlinks, onOpenNote }: ConnectionsGraphProps) {
  const all = useMemo(() => connections(outgoing, backlinks), [outgoing, backlinks]);
  const placed = useMemo(() => placeNeighbours(all), [all]);
  if (all.length === 0) return null;
  const more = moreConnections(all.length);
  return (
    <section>
      <h3 className="mb-1.5 text-[11px] font-bold uppercase tracking-wider text-slate-500">Connections</h3>
      <svg
        viewBox={`0 0 ${GRAPH_WIDTH} ${GRAPH_HEIGHT}`}
        width="100%"
        className="block rounded-xl border border-slate-200 bg-white"
        role="group"
        aria-label="Connections"
      >
        {placed.map((n) => (
          <line
            key={"line-" + n.note.abs_path}
            x1={CENTRE.x}
            y1={CENTRE.y}
            x2={n.x}
            y2={n.y}
            stroke={n.direction === "in" ? "#cbd5e1" : "#fde68a"}
            strokeWidth={1.5}
          />
        ))}
        {placed.map((n) => (
          <g
            key={n.note.abs_path}
            role="button"
            tabIndex={0}
            aria-label={n.note.name}
            data-direction={n.direction}
            className="cursor-pointer"
            onClick={() => onOpenNote(n.note)}
            onKeyDown={(e: KeyboardEvent) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                onOpenNote(n.note);
              }
            }}
          >
            <title>{n.note.name}</title>
            <circle cx={n.x} cy={n.y} r={6} fill={n.direction === "in" ? "#94a3b8" : "#facc15"} stroke="#ffffff" strokeWidth={1.5} />
            <text x={n.x} y={n.labelY} textAnchor="middle" fontSize={9} fontWeight={600} fill="#334155">
              {n.label}
            </text>
          </g>
        ))}
        <circle cx={CENTRE.x} cy={CENTRE.y} r={9} fill="#091432" stroke="#facc15" strokeWidth={2} />
      </svg>
      {more !== null && <p className="mt-1.5 text-[11px] text-slate-500">{more}</p>}
    </section>
  );
}
