// The card under a note's title: a dark band with the type, status and tags, then the
// other front-matter entries as labelled values.
import { frontMatterKeys, textForm } from "../notes/frontmatter";
import type { FrontMatter, LinkIndex, VaultNote, YamlValue } from "../notes/types";
import { cardContent, fieldLabel, isCardEmpty, wikiValue } from "./front_matter_view";
import { statusStyle } from "./status_styles";
import { WikiLink } from "./WikiLink";

interface LinkProps {
  linkIndex: LinkIndex;
  onOpenNote: (note: VaultNote) => void;
}

export interface FrontMatterValueProps extends LinkProps {
  value: YamlValue | undefined;
}

export function FrontMatterValue({ value, linkIndex, onOpenNote }: FrontMatterValueProps) {
  if (value === null || value === undefined) return <span className="text-slate-400">—</span>;
  if (Array.isArray(value)) {
    return (
      <span className="flex flex-wrap gap-1">
        {value.map((item, i) => (
          <span key={i} className="fm-chip rounded-md bg-slate-100 px-1.5 py-0.5 text-xs text-slate-700">
            <FrontMatterValue value={item} linkIndex={linkIndex} onOpenNote={onOpenNote} />
          </span>
        ))}
      </span>
    );
  }
  if (typeof value === "object") {
    return (
      <span className="flex flex-wrap gap-1">
        {frontMatterKeys(value).map((k) => (
          <span key={k} className="fm-chip rounded-md bg-slate-100 px-1.5 py-0.5 text-xs text-slate-700">
            {k}: <FrontMatterValue value={value[k]} linkIndex={linkIndex} onOpenNote={onOpenNote} />
          </span>
        ))}
      </span>
    );
  }
  const text = textForm(value);
  const link = wikiValue(text);
  if (!link) return <span>{text}</span>;
  return (
    <WikiLink target={link.target} linkIndex={linkIndex} onOpenNote={onOpenNote}>
      {link.label}
    </WikiLink>
  );
}

export interface FrontMatterCardProps extends LinkProps {
  fm: FrontMatter;
}

export function FrontMatterCard({ fm, linkIndex, onOpenNote }: FrontMatterCardProps) {
  const content = cardContent(fm);
  if (isCardEmpty(content)) return null;
  const status = content.status === null ? null : statusStyle(content.status);
  return (
    <section className="mb-8 overflow-hidden [contain:paint] rounded-2xl border border-slate-200 bg-white shadow-sm" aria-label="Properties">
      <div className="flex min-h-11 flex-wrap items-center gap-2 bg-navy px-4 py-2.5">
        {content.type !== null && (
          <span className="rounded-md bg-gold px-2 py-0.5 text-[10px] font-bold uppercase tracking-[0.16em] text-navy">
            {content.type}
          </span>
        )}
        {content.status !== null && status && (
          <span
            className={`rounded-md border px-2 py-0.5 text-[11px] font-semibold ${status.bg} ${status.text} ${status.border}`}
          >
            {content.status}
          </span>
        )}
        {content.tags.length > 0 && (
          <span className="ml-auto flex flex-wrap justify-end gap-1">
            {content.tags.map((tag, i) => (
              <span key={i} className="rounded-full bg-white/10 px-2 py-0.5 text-[11px] font-medium text-gold-soft">
                {"#" + tag}
              </span>
            ))}
          </span>
        )}
      </div>
      {content.entries.length > 0 && (
        <dl className="grid grid-cols-1 gap-x-6 gap-y-3 px-4 py-3 sm:grid-cols-2">
          {content.entries.map(([key, value]) => (
            <div key={key} className="min-w-0">
              <dt className="text-[10px] font-semibold uppercase tracking-wider text-slate-400">{fieldLabel(key)}</dt>
              <dd className="mt-0.5 text-sm text-slate-800">
                <FrontMatterValue value={value} linkIndex={linkIndex} onOpenNote={onOpenNote} />
              </dd>
            </div>
          ))}
        </dl>
      )}
    </section>
  );
}
