// The note editor: the raw text of one note (front matter included) in a Markdown code
// editor with wiki-link completion, a live preview of the body beside it, and saving with the
// Save button or Command/Control-S. One save runs at a time; a failed save keeps the text and
// its unsaved mark.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import CodeMirror, { EditorView, ExternalChange, type ReactCodeMirrorRef } from "@uiw/react-codemirror";
import { markdown } from "@codemirror/lang-markdown";
import { autocompletion } from "@codemirror/autocomplete";
import { Columns2, FileText, LoaderCircle, Save, X } from "lucide-react";
import { splitFrontMatter } from "../notes/frontmatter";
import type { LinkIndex } from "../notes/types";
import { NoteBody } from "./NoteBody";
import { wikiLinkCompletion } from "./wiki_completion";

export interface NoteEditorProps {
  initial: string;
  vaultPath: string;
  linkIndex: LinkIndex;
  noteNames: readonly string[];
  onSave: (text: string) => Promise<void>;
  onCancel: () => void;
}

const BASIC_SETUP = {
  lineNumbers: true,
  highlightActiveLine: true,
  foldGutter: false,
  autocompletion: false,
} as const;

const EDITOR_STYLE = { height: "100%", fontSize: 14 } as const;
const ignoreOpen = () => {};

// Rendering Markdown costs a few microseconds per character, so a long body previewed on
// every keystroke freezes typing (a 5 MB note: about ten seconds per key). Bodies up to
// this length follow each change at once; longer ones follow once typing pauses.
export const PREVIEW_LIVE_LIMIT = 20_000;
export const PREVIEW_PAUSE_MS = 300;

export function NoteEditor({ initial, vaultPath, linkIndex, noteNames, onSave, onCancel }: NoteEditorProps) {
  const [text, setText] = useState(initial);
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [preview, setPreview] = useState(true);

  // The latest text and the running save, readable from key handlers without waiting for a render.
  const textRef = useRef(initial);
  const savingRef = useRef(false);
  const onSaveRef = useRef(onSave);
  onSaveRef.current = onSave;
  const editorRef = useRef<ReactCodeMirrorRef>(null);

  // A new `initial` (the note changed on disk or was reloaded) replaces the text.
  const [loaded, setLoaded] = useState(initial);
  if (initial !== loaded) {
    setLoaded(initial);
    setText(initial);
    setDirty(false);
    textRef.current = initial;
  }

  // Put the new text into the editor at once; the component would otherwise hold it back
  // while the user is typing and could later overwrite newer typing with it.
  useLayoutEffect(() => {
    const view = editorRef.current?.view;
    if (view && view.state.doc.toString() !== initial) {
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: initial },
        annotations: ExternalChange.of(true),
      });
    }
  }, [initial]);

  const onChange = useCallback((value: string) => {
    textRef.current = value;
    setText(value);
    setDirty(true);
  }, []);

  const save = useCallback(async () => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    try {
      await onSaveRef.current(textRef.current);
      setDirty(false);
    } catch {
      // The text and its unsaved mark stay; the user can try again.
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.metaKey || e.ctrlKey) && e.key === "s") {
        e.preventDefault();
        void save();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [save]);

  const extensions = useMemo(
    () => [markdown(), EditorView.lineWrapping, autocompletion({ override: [wikiLinkCompletion(noteNames)] })],
    [noteNames],
  );

  const [previewText, setPreviewText] = useState(text);
  const live = text.length <= PREVIEW_LIVE_LIMIT;
  if (live && previewText !== text) setPreviewText(text);
  useEffect(() => {
    if (live || previewText === text) return;
    const timer = setTimeout(() => setPreviewText(text), PREVIEW_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [live, text, previewText]);

  const body = useMemo(() => splitFrontMatter(previewText).body, [previewText]);
  // The same element while the previewed text stays, so keystrokes do not redraw it.
  const previewBody = useMemo(
    () => <NoteBody body={body} vaultPath={vaultPath} linkIndex={linkIndex} onOpenNote={ignoreOpen} />,
    [body, vaultPath, linkIndex],
  );

  return (
    <div className="flex h-full min-h-0 flex-col bg-white" data-testid="note-editor">
      <header
        className="sticky top-0 z-10 flex h-14 shrink-0 items-center justify-between gap-3 border-b border-slate-200 bg-white/90 px-5 backdrop-blur"
        data-drag-region=""
      >
        <div className="min-w-0 truncate text-sm font-medium text-slate-600">
          Editing {dirty && <span className="font-semibold text-gold" data-testid="editor-unsaved">• unsaved</span>}
        </div>
        <div className="flex shrink-0 items-center gap-2">
          <button
            type="button"
            title="Toggle live preview"
            aria-pressed={preview}
            onClick={() => setPreview((p) => !p)}
            className="inline-flex items-center gap-1.5 rounded-lg border border-slate-200 px-3 py-1.5 text-sm text-slate-700 hover:bg-slate-50"
            data-testid="editor-preview-toggle"
          >
            {preview ? <Columns2 size={15} aria-hidden="true" /> : <FileText size={15} aria-hidden="true" />}
            {preview ? "Split" : "Editor"}
          </button>
          <button
            type="button"
            onClick={onCancel}
            className="inline-flex items-center gap-1 rounded-lg border border-slate-200 px-3 py-1.5 text-sm text-slate-700 hover:bg-slate-50"
            data-testid="editor-cancel"
          >
            <X size={15} aria-hidden="true" /> Cancel
          </button>
          <button
            type="button"
            onClick={() => void save()}
            disabled={saving}
            className="inline-flex items-center gap-1.5 rounded-lg bg-navy px-3.5 py-1.5 text-sm font-semibold text-white hover:bg-navy-hover disabled:opacity-60"
            data-testid="editor-save"
          >
            {saving ? (
              <LoaderCircle size={15} className="animate-spin" aria-hidden="true" data-testid="editor-saving" />
            ) : (
              <Save size={15} aria-hidden="true" />
            )}
            Save
          </button>
        </div>
      </header>
      <div className="flex min-h-0 flex-1">
        <div
          className={preview ? "h-full w-1/2 min-w-0 border-r border-slate-200" : "h-full w-full min-w-0"}
          data-testid="editor-pane"
        >
          <CodeMirror
            ref={editorRef}
            value={text}
            onChange={onChange}
            theme="light"
            basicSetup={BASIC_SETUP}
            indentWithTab
            extensions={extensions}
            height="100%"
            style={EDITOR_STYLE}
            className="h-full"
          />
        </div>
        {preview && (
          <div className="h-full w-1/2 min-w-0 overflow-y-auto bg-slate-50/60" data-testid="editor-preview">
            <div className="mx-auto max-w-[42rem] px-8 py-6">
              {previewBody}
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
