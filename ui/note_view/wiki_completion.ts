// Wiki-link completion for the note editor: after "[[" it offers the vault's note names that
// contain what has been typed since, and taking one closes the link with exactly one "]]".
import {
  insertCompletionText,
  pickedCompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
  type CompletionSource,
} from "@codemirror/autocomplete";
import type { EditorView } from "@codemirror/view";

export const MAX_WIKI_OPTIONS = 40;

// Two opening brackets followed by anything but a closing bracket, up to the cursor.
const OPEN_LINK = /\[\[([^\]\n]*)$/;

/** Closing brackets that automatic closing left right after `pos`: "]]", "]" or none. */
function closingAfter(view: EditorView, pos: number): number {
  const after = view.state.sliceDoc(pos, pos + 2);
  if (after === "]]") return 2;
  if (after.startsWith("]")) return 1;
  return 0;
}

function applyName(view: EditorView, completion: Completion, from: number, to: number): void {
  const end = to + closingAfter(view, to);
  view.dispatch({
    ...insertCompletionText(view.state, completion.label + "]]", from, end),
    annotations: pickedCompletion.of(completion),
  });
}

/** The completion source over the note names, in load order (repeats kept). */
export function wikiLinkCompletion(noteNames: readonly string[]): CompletionSource {
  // Lower-cased at the first "[[" rather than as the editor opens, which would otherwise
  // wait for it: about 10 ms at 50,000 notes.
  let lowered: string[] | null = null;
  return (context: CompletionContext): CompletionResult | null => {
    const line = context.state.doc.lineAt(context.pos);
    const before = line.text.slice(0, context.pos - line.from);
    const match = OPEN_LINK.exec(before);
    if (!match) return null;
    lowered ??= noteNames.map((name) => name.toLowerCase());
    const query = match[1].toLowerCase();
    const options: Completion[] = [];
    for (let i = 0; i < noteNames.length && options.length < MAX_WIKI_OPTIONS; i++) {
      // Each option gets its own apply function: the completion list folds neighbouring
      // options that are alike in every field, and two notes may share a name.
      if (lowered[i].includes(query)) options.push({ label: noteNames[i], type: "class", apply: (...a) => applyName(...a) });
    }
    if (options.length === 0) return null;
    return { from: context.pos - match[1].length, options };
  };
}
