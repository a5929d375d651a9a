// Colours of the status badge on the front-matter card's dark header band, keyed by
// the lower-cased status. Unknown statuses read as translucent white.
export interface StatusStyle {
  bg: string;
  text: string;
  border: string;
}

const emerald: StatusStyle = { bg: "bg-emerald-100", text: "text-emerald-800", border: "border-emerald-300" };
const amber: StatusStyle = { bg: "bg-amber-100", text: "text-amber-800", border: "border-amber-300" };
const slate: StatusStyle = { bg: "bg-slate-200", text: "text-slate-700", border: "border-slate-300" };
const rose: StatusStyle = { bg: "bg-rose-100", text: "text-rose-800", border: "border-rose-300" };
const blue: StatusStyle = { bg: "bg-blue-100", text: "text-blue-800", border: "border-blue-300" };

export const STATUS_STYLES: Readonly<Record<string, StatusStyle>> = {
  active: emerald,
  draft: amber,
  archived: slate,
  "closed-won": emerald,
  "closed-lost": rose,
  prospect: blue,
  churned: rose,
  closed: slate,
};

export const OTHER_STATUS_STYLE: StatusStyle = { bg: "bg-white/10", text: "text-white", border: "border-white/25" };

export function statusStyle(status: string): StatusStyle {
  const key = status.toLowerCase();
  return Object.hasOwn(STATUS_STYLES, key) ? STATUS_STYLES[key] : OTHER_STATUS_STYLE;
}
