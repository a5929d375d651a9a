// The sidebar's folder tree: folders open and close in place, notes open in the shell.
// A large vault's open folders hold a thousand rows and more: a level draws again only
// when its own props change, not with every change to the workspace around it.
import { memo, type ReactNode } from "react";
import { ChevronRight, Folder, FolderOpen, Hash } from "lucide-react";
import type { TreeNode, VaultNote } from "../notes/types";

export interface FolderTreeProps {
  nodes: TreeNode[];
  openFolders: ReadonlySet<string>;
  currentPath: string | null;
  onToggleFolder: (path: string) => void;
  onOpen: (note: VaultNote) => void;
  depth?: number;
}

export const FolderTree = memo(function FolderTree({
  nodes,
  openFolders,
  currentPath,
  onToggleFolder,
  onOpen,
  depth = 0,
}: FolderTreeProps) {
  return (
    <ul role={depth === 0 ? "tree" : "group"}>
      {nodes.map((node) =>
        node.kind === "folder" ? (
          <li key={"d:" + node.path} role="treeitem" aria-expanded={openFolders.has(node.path)}>
            <button
              type="button"
              data-folder-path={node.path}
              className="flex w-full items-center gap-1.5 rounded-md py-1.5 pr-2 text-left text-[11px] font-bold tracking-wide text-slate-600 uppercase hover:bg-slate-100"
              style={{ paddingLeft: depth * 14 + 8 }}
              onClick={() => onToggleFolder(node.path)}
            >
              <ChevronRight
                size={13}
                className={
                  "shrink-0 text-slate-400 transition-transform " + (openFolders.has(node.path) ? "rotate-90" : "")
                }
              />
              {openFolders.has(node.path) ? (
                <FolderOpen size={14} className="shrink-0 text-gold" />
              ) : (
                <Folder size={14} className="shrink-0 text-slate-400" />
              )}
              <span className="truncate">{node.name}</span>
            </button>
            {openFolders.has(node.path) && (
              <FolderTree
                nodes={node.children}
                openFolders={openFolders}
                currentPath={currentPath}
                onToggleFolder={onToggleFolder}
                onOpen={onOpen}
                depth={depth + 1}
              />
            )}
          </li>
        ) : (
          <li key={"n:" + node.path} role="treeitem">
            <NoteRow
              label={node.name}
              active={node.path === currentPath}
              indent={depth * 14 + 12}
              onClick={() => onOpen(node.note)}
              path={node.path}
            />
          </li>
        ),
      )}
    </ul>
  );
});

export function NoteRow({
  label,
  active,
  indent,
  onClick,
  path,
  icon,
}: {
  label: string;
  active: boolean;
  indent: number;
  onClick: () => void;
  path: string;
  icon?: ReactNode;
}) {
  return (
    <button
      type="button"
      data-note-path={path}
      aria-current={active ? "page" : undefined}
      className={
        "flex w-full items-center gap-2 rounded-md py-1.5 pr-2 text-left text-[13px] " +
        (active ? "bg-gold font-semibold text-navy" : "text-slate-700 hover:bg-slate-100")
      }
      style={{ paddingLeft: indent }}
      onClick={onClick}
    >
      {icon ?? <Hash size={13} className={"shrink-0 " + (active ? "text-navy" : "text-slate-400")} />}
      <span className="min-w-0 truncate">{label}</span>
    </button>
  );
}
