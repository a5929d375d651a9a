// The vault picker: the active vault's name and kind, and a drop-down to switch, add or
// remove (from the list only) registered vaults.
import { useEffect, useRef, useState } from "react";
import { Check, ChevronsUpDown, Cloud, GitBranch, Plus, X } from "lucide-react";
import type { Vault } from "../bridge/types";
import { lastPathPiece } from "./workspace_state";

export interface VaultPickerProps {
  vaults: Vault[];
  activePath: string | null;
  gitPaths: ReadonlySet<string>;
  onSelect: (path: string) => void;
  onAdd: () => void;
  onRemove: (path: string) => void;
}

function VaultMark({ git, size = 16 }: { git: boolean; size?: number }) {
  return git ? (
    <GitBranch size={size} className="shrink-0 text-emerald-600" aria-label="Git vault" />
  ) : (
    <Cloud size={size} className="shrink-0 text-blue-500" aria-label="Local vault" />
  );
}

export function VaultPicker({ vaults, activePath, gitPaths, onSelect, onAdd, onRemove }: VaultPickerProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  const active = vaults.find((v) => v.path === activePath);
  const canRemove = vaults.length > 1;

  return (
    <div ref={root} className="relative" data-testid="vault-picker">
      <button
        type="button"
        className="flex w-full items-center gap-2 rounded-lg border border-slate-200 bg-slate-50 px-3 py-2 text-left text-sm font-semibold text-navy hover:border-gold"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <VaultMark git={active !== undefined && gitPaths.has(active.path)} />
        <span className="min-w-0 flex-1 truncate">{active ? active.name : "Select vault"}</span>
        <ChevronsUpDown size={14} className="shrink-0 text-slate-400" />
      </button>
      {open && (
        <div
          role="listbox"
          className="absolute top-full right-0 left-0 z-30 mt-1 overflow-hidden rounded-lg border border-slate-200 bg-white py-1 shadow-xl"
        >
          {vaults.map((v) => {
            const git = gitPaths.has(v.path);
            const isActive = v.path === activePath;
            return (
              <div
                key={v.path}
                role="option"
                aria-selected={isActive}
                data-testid="vault-option"
                className="group flex cursor-pointer items-center gap-2 px-3 py-2 hover:bg-slate-50"
                onClick={() => {
                  onSelect(v.path);
                  setOpen(false);
                }}
              >
                <VaultMark git={git} size={15} />
                <div className="min-w-0 flex-1">
                  <div className="flex items-center gap-1 truncate text-sm font-medium text-navy">
                    <span className="truncate">{v.name}</span>
                    {isActive && <Check size={14} className="shrink-0 text-gold" aria-label="Active vault" />}
                  </div>
                  <div className="truncate text-[11px] text-slate-400">
                    {git ? "Git" : "Local / OneDrive"} · {lastPathPiece(v.path, "/")}
                  </div>
                </div>
                {canRemove && (
                  <button
                    type="button"
                    title="Remove from list (does not delete files)"
                    aria-label="Remove from list (does not delete files)"
                    className="rounded p-1 text-slate-400 opacity-0 group-hover:opacity-100 hover:bg-slate-200 hover:text-slate-700 focus:opacity-100"
                    onClick={(e) => {
                      e.stopPropagation();
                      onRemove(v.path);
                    }}
                  >
                    <X size={13} />
                  </button>
                )}
              </div>
            );
          })}
          <div className="my-1 border-t border-slate-100" />
          <button
            type="button"
            className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm font-medium text-navy hover:bg-slate-50"
            onClick={() => {
              onAdd();
              setOpen(false);
            }}
          >
            <Plus size={15} className="text-gold" /> Add folder…
          </button>
        </div>
      )}
    </div>
  );
}
