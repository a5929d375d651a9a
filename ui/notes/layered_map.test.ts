import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { withChanges } from "./layered_map";

const sorted = (m: ReadonlyMap<number, string>) => [...m].sort((a, b) => a[0] - b[0]);

describe("withChanges", () => {
  it("reads as a plain map with the same changes, folds large layers, and leaves every earlier version as it was", () => {
    // Rounds of changes over a key space large enough that some rounds pass the fold size.
    const round = fc.oneof(
      fc.array(fc.tuple(fc.nat(2500), fc.option(fc.string({ maxLength: 2 }), { nil: undefined })), { maxLength: 8 }),
      fc.array(fc.tuple(fc.nat(2500), fc.option(fc.constant("bulk"), { nil: undefined })), { minLength: 1100, maxLength: 1400 }),
    );
    fc.assert(
      fc.property(fc.array(round, { minLength: 1, maxLength: 5 }), (rounds) => {
        let layered: ReadonlyMap<number, string> = new Map(Array.from({ length: 2000 }, (_, i) => [i, "v" + i]));
        let plain = new Map(layered);
        const versions: [ReadonlyMap<number, string>, [number, string][]][] = [];
        for (const changes of rounds) {
          versions.push([layered, sorted(plain)]);
          layered = withChanges(layered, new Map(changes));
          plain = new Map(plain);
          for (const [k, v] of new Map(changes)) {
            if (v === undefined) plain.delete(k);
            else plain.set(k, v);
          }
          expect(layered.size).toBe(plain.size);
          expect(sorted(layered)).toEqual(sorted(plain));
          for (const [k] of changes) {
            expect(layered.get(k)).toBe(plain.get(k));
            expect(layered.has(k)).toBe(plain.has(k));
          }
          expect([...layered.keys()].length).toBe(plain.size);
        }
        for (const [version, entries] of versions) expect(sorted(version)).toEqual(entries);
      }),
      { numRuns: 20 },
    );
  }, 20_000);
});
