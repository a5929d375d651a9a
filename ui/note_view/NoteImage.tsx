// One image of a note body. Web and data sources are shown as they are; anything else
// names a file of the vault and is fetched through the backend as a data URL. Until
// then (or when that fails) a small placeholder stands in for the picture.
import { useEffect, useState } from "react";
import { commandApi } from "../bridge/commands";

export interface NoteImageProps {
  src?: string;
  alt?: string;
  vaultPath: string;
}

const DIRECT = /^(?:https?|data):/i;

export function isDirectSource(src: string): boolean {
  return DIRECT.test(src);
}

// The target handed to the backend: an `asset:` source names the file URL-encoded, any
// other source is the path exactly as the note wrote it.
export function assetTarget(src: string): string {
  if (!src.startsWith("asset:")) return src;
  const rest = src.slice("asset:".length);
  try {
    return decodeURIComponent(rest);
  } catch {
    return rest;
  }
}

interface Loaded {
  src: string;
  vaultPath: string;
  url: string;
}

export function NoteImage({ src, alt, vaultPath }: NoteImageProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const direct = src !== undefined && src !== "" && isDirectSource(src);

  useEffect(() => {
    if (!src || direct) return;
    let current = true;
    commandApi.readAsset(vaultPath, assetTarget(src)).then(
      (url) => {
        if (current && typeof url === "string") setLoaded({ src, vaultPath, url });
      },
      () => {
        // A missing or unreadable asset keeps the placeholder.
      },
    );
    return () => {
      current = false;
    };
  }, [src, vaultPath, direct]);

  let shown: string | null = null;
  if (src && direct) shown = src;
  else if (loaded && loaded.src === src && loaded.vaultPath === vaultPath) shown = loaded.url;

  if (shown === null) {
    return (
      <span className="note-image-placeholder text-xs italic text-slate-400">
        {"🖼 " + (alt || "image unavailable")}
      </span>
    );
  }
  return <img src={shown} alt={alt ?? ""} />;
}
