// The note editor (the code-editor component and its Markdown language support) comes
// from its own chunk, loaded when a note is first edited or once the window is idle.
import type { NoteEditorProps } from "../note_view/NoteEditor";
import { lazyPart } from "./lazy_part";

export const NoteEditor = lazyPart<NoteEditorProps>("NoteEditor", () =>
  import("../note_view/NoteEditor").then((m) => m.NoteEditor),
);
