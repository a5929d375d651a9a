// What the front-matter card shows of a note's front matter: the type and status
// badges, the tag pills, the other entries with their labels, and which values are
// wiki links.
import { frontMatterKeys, textForm } from "../notes/frontmatter";
import type { FrontMatter, YamlValue } from "../notes/types";

const CARD_KEYS = new Set(["title", "type", "status", "tags"]);

export interface CardContent {
  type: string | null;
  status: string | null;
  tags: string[];
  entries: [string, YamlValue][];
}

// A badge value counts when it is present and not empty (an empty text or list), zero
// or false.
function badge(value: YamlValue | undefined): string | null {
  if (value === undefined || value === null || value === 0 || value === false) return null;
  const text = textForm(value);
  return text === "" ? null : text;
}

export function cardContent(fm: FrontMatter): CardContent {
  const tags = Array.isArray(fm.tags) ? fm.tags.map((t) => (t === null ? "" : textForm(t))) : [];
  const entries = frontMatterKeys(fm)
    .filter((k) => !CARD_KEYS.has(k))
    .map((k): [string, YamlValue] => [k, fm[k]]);
  return { type: badge(fm.type), status: badge(fm.status), tags, entries };
}

export function isCardEmpty(c: CardContent): boolean {
  return c.type === null && c.status === null && c.tags.length === 0 && c.entries.length === 0;
}

// `review_date` reads "Review Date": underscores become blanks and every letter or digit
// that starts the key or follows a non-word character is upper-cased.
export function fieldLabel(key: string): string {
  return key
    .replace(/_/g, " ")
    .replace(/(^|[^\p{L}\p{N}_])([\p{L}\p{N}])/gu, (_m, before: string, c: string) => before + c.toUpperCase());
}

export interface WikiValue {
  target: string;
  label: string;
}

// A value that is one whole wiki link, optionally in double quotes and blanks around.
const WHOLE_WIKI = /^\s*"?\[\[([^\]]+)\]\]"?\s*$/;

export function wikiValue(text: string): WikiValue | null {
  const m = WHOLE_WIKI.exec(text);
  if (!m) return null;
  const bar = m[1].indexOf("|");
  const target = (bar < 0 ? m[1] : m[1].slice(0, bar)).trim();
  const alias = bar < 0 ? "" : m[1].slice(bar + 1).trim();
  return { target, label: alias || target };
}
