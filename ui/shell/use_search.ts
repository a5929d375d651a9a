// The search behind a field that searches as the user types (the quick switcher, the
// sidebar's filter). Most keystrokes find their hits in a few milliseconds; a query that
// few notes hold reads every body, which in a large vault takes a few hundred. Such a
// search goes on in short slices between the window's other work, so the keystroke
// shows at once and the next one is taken without waiting; until it is done, the hits
// of the last search that finished stay up.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { dueIn, SEARCH_SLICE_MS, startSearch, type SearchRun } from "../notes/search";
import type { SearchHit, VaultNote } from "../notes/types";

/**
 * Runs `task` as a task of its own once the window has taken its pending input: through
 * a message channel, which a browser does not hold back as it does nested timers (4 ms
 * each), where there is one, else a timer.
 */
function soon(task: () => void) {
  if (typeof MessageChannel === "undefined") {
    setTimeout(task, 0);
    return;
  }
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    task();
  };
  channel.port2.postMessage(null);
}

export interface LiveSearch {
  /** The query's hits; while it is still being read, those of the last query that was. */
  hits: readonly SearchHit[];
  /** The query is still being read. */
  searching: boolean;
  /** The query's own hits, read to the end now if they are not in yet. */
  finish: () => readonly SearchHit[];
}

export function useSearch(notes: readonly VaultNote[], query: string): LiveSearch {
  const run = useMemo<SearchRun | null>(() => (query.trim() === "" ? null : startSearch(notes, query)), [notes, query]);
  // The first slice is read as the keystroke is drawn.
  const first = useMemo(() => (run === null ? [] : run.step(dueIn(SEARCH_SLICE_MS))), [run]);
  const [finished, setFinished] = useState<{ run: SearchRun; hits: SearchHit[] } | null>(null);
  useEffect(() => {
    if (run === null || first !== null) return;
    let live = true;
    const slice = () => {
      if (!live) return;
      const hits = run.step(dueIn(SEARCH_SLICE_MS));
      if (hits === null) soon(slice);
      else setFinished({ run, hits });
    };
    soon(slice);
    return () => {
      live = false;
    };
  }, [run, first]);
  const own = run === null ? [] : (first ?? (finished?.run === run ? finished.hits : null));
  const shown = useRef<readonly SearchHit[]>([]);
  if (own !== null) shown.current = own;
  const finish = useCallback(() => (run === null ? [] : run.step()!), [run]);
  return { hits: own ?? shown.current, searching: own === null, finish };
}
