// A resolved wiki link as the program draws it: "wikilink" (or "wikilink
// wikilink-missing"), no destination of its own, the target's path or "Not found: …" as
// its tooltip; a click opens the note and never navigates the window.
import type { MouseEvent, ReactNode } from "react";
import { resolveLink } from "../notes/note_index";
import type { LinkIndex, VaultNote } from "../notes/types";

export interface WikiLinkProps {
  target: string;
  linkIndex: LinkIndex;
  onOpenNote: (note: VaultNote) => void;
  children?: ReactNode;
}

export function WikiLink({ target, linkIndex, onOpenNote, children }: WikiLinkProps) {
  const note = resolveLink(linkIndex, target);
  const open = (e: MouseEvent) => {
    e.preventDefault();
    if (note) onOpenNote(note);
  };
  return (
    <a
      href="#"
      className={note ? "wikilink" : "wikilink wikilink-missing"}
      title={note ? note.rel_path : "Not found: " + target}
      onClick={open}
    >
      {children}
    </a>
  );
}
