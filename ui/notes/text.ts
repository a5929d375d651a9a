// Text helpers shared by the note index, search and the views: lower-casing that
// ignores the user's locale, and the two orders in which lists are shown.

// Unicode default case mapping; String.prototype.toLowerCase never consults the locale.
export function lower(s: string): string {
  return s.toLowerCase();
}

// Built once: constructing a collator is far dearer than a comparison.
const localeCollator = new Intl.Collator(undefined);
const numericCollator = new Intl.Collator(undefined, { numeric: true });

// The user's locale, as the web view sorts text by default.
export function compareLocale(a: string, b: string): number {
  return localeCollator.compare(a, b);
}

// The user's locale with runs of digits compared by value ("2 Ops" before "10 Strategy").
export function compareNumeric(a: string, b: string): number {
  return numericCollator.compare(a, b);
}
