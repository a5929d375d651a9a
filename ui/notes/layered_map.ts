// A read-only map made from an earlier one and a few changes, without copying the
// earlier one: a lookup tries the changes first. A reload that touched three notes of
// fifty thousand thus costs three entries, not a copy of the whole index. The changes
// of successive versions pile up in one layer; once that layer grows past a share of
// the whole, the two are folded into one flat map, so a lookup never goes more than
// two deep and the old versions can be collected.

/** The earliest size of the change layer at which it is folded in. */
const FOLD_AT_LEAST = 1024;

class Layered<K, V> implements ReadonlyMap<K, V> {
  constructor(
    readonly base: ReadonlyMap<K, V>,
    /** Keys changed since `base`: their values, or undefined for a key removed. */
    readonly top: ReadonlyMap<K, V | undefined>,
    readonly size: number,
  ) {}

  get(key: K): V | undefined {
    return this.top.has(key) ? this.top.get(key) : this.base.get(key);
  }

  has(key: K): boolean {
    return this.top.has(key) ? this.top.get(key) !== undefined : this.base.has(key);
  }

  *entries(): MapIterator<[K, V]> {
    for (const entry of this.base) if (!this.top.has(entry[0])) yield entry;
    for (const [k, v] of this.top) if (v !== undefined) yield [k, v];
  }

  *keys(): MapIterator<K> {
    for (const [k] of this.entries()) yield k;
  }

  *values(): MapIterator<V> {
    for (const [, v] of this.entries()) yield v;
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.entries();
  }

  forEach(fn: (value: V, key: K, map: ReadonlyMap<K, V>) => void, thisArg?: unknown): void {
    for (const [k, v] of this.entries()) fn.call(thisArg, v, k, this);
  }
}

/**
 * `map` with `changes` applied (a value sets its key, undefined removes it). `map` is
 * left as it was and stays valid.
 */
export function withChanges<K, V>(map: ReadonlyMap<K, V>, changes: ReadonlyMap<K, V | undefined>): ReadonlyMap<K, V> {
  if (changes.size === 0) return map;
  const base = map instanceof Layered ? (map.base as ReadonlyMap<K, V>) : map;
  const top = new Map<K, V | undefined>(map instanceof Layered ? (map.top as ReadonlyMap<K, V | undefined>) : []);
  let size = map.size;
  for (const [k, v] of changes) {
    const was = map.has(k);
    if (was && v === undefined) size -= 1;
    else if (!was && v !== undefined) size += 1;
    // A key the base does not hold needs no record of its removal.
    if (v === undefined && !base.has(k)) top.delete(k);
    else top.set(k, v);
  }
  const layered = new Layered(base, top, size);
  return top.size > Math.max(FOLD_AT_LEAST, base.size / 8) ? new Map(layered) : layered;
}
