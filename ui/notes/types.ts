// The interface's working record of a note and the structures derived from the note list.
import type { Note } from "../bridge/types";

export type YamlValue = string | number | boolean | null | YamlValue[] | { [key: string]: YamlValue };
export type FrontMatter = Record<string, YamlValue>;

export interface VaultNote extends Note {
  frontmatter: FrontMatter;
  body: string;
  key: string;
  plain: string;
}

export type LinkIndex = ReadonlyMap<string, VaultNote>;

export type TreeNode =
  | { kind: "folder"; name: string; path: string; children: TreeNode[] }
  | { kind: "note"; name: string; path: string; note: VaultNote };

export interface TagCount {
  tag: string;
  count: number;
}

export interface TypeGroup {
  type: string;
  notes: VaultNote[];
}

export interface FolderGroup {
  key: string;
  folders: { name: string; count: number }[];
}

export interface SearchHit {
  note: VaultNote;
  score: number;
}
