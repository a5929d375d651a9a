// Small note lists for the views' tests: each entry is a path and the file's text.
import { indexNotes } from "../notes/note_index";
import type { VaultNote } from "../notes/types";

export function vault(files: Record<string, string>): VaultNote[] {
  return indexNotes(
    Object.entries(files).map(([rel_path, content]) => ({
      rel_path,
      abs_path: "/v/" + rel_path,
      name: rel_path.split("/").pop()!.replace(/\.md$/i, ""),
      content,
    })),
  );
}

/** A note's text from front-matter lines and a body. */
export function md(frontmatter: string[], body = ""): string {
  return frontmatter.length === 0 ? body : `---\n${frontmatter.join("\n")}\n---\n${body}`;
}
