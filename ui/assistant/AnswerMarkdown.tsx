// An assistant answer drawn as Markdown. Answers are outside input, like notes: HTML in
// them is shown as text, and only citations ("cite:"), web and mail links survive as links.
// A citation is a button that opens the note; any other link goes to the system's opener
// and never navigates the window.
import type { MouseEvent, ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { openExternal } from "../bridge/invoke";
import { CITE_SCHEME, linkCitations } from "./citations";

export const ANSWER_LINK_SCHEMES = ["http", "https", "mailto"] as const;

// The scheme of a URL, or null for a relative or in-page one (a colon after "/", "?" or "#"
// does not start a scheme).
function urlScheme(url: string): string | null {
  const colon = url.indexOf(":");
  if (colon < 0) return null;
  for (const c of ["/", "?", "#"]) {
    const at = url.indexOf(c);
    if (at > -1 && colon > at) return null;
  }
  return url.slice(0, colon).toLowerCase();
}

/** The answer's link filter: citations unchanged, web and mail links kept, other schemes emptied. */
export function answerUrl(url: string): string {
  if (url.startsWith(CITE_SCHEME)) return url;
  const scheme = urlScheme(url);
  if (scheme === null) return url;
  return (ANSWER_LINK_SCHEMES as readonly string[]).includes(scheme) ? url : "";
}

function openOutside(url: string) {
  try {
    Promise.resolve(openExternal(url)).catch(() => {});
  } catch {
    // The opener refused it; nothing to show.
  }
}

export function AnswerMarkdown({ content, onCite }: { content: string; onCite: (target: string) => void }) {
  const components: Components = {
    a({ href, children }: { href?: string; children?: ReactNode }) {
      if (href !== undefined && href.startsWith(CITE_SCHEME)) {
        const target = href.slice(CITE_SCHEME.length);
        return (
          <button
            type="button"
            className="cite-link font-medium text-gold underline decoration-dotted underline-offset-2 hover:decoration-solid"
            data-cite={target}
            onClick={() => onCite(target)}
          >
            {children}
          </button>
        );
      }
      const follow = (e: MouseEvent) => {
        e.preventDefault();
        if (href) openOutside(href);
      };
      return (
        <a href={href} target="_blank" rel="noreferrer" onClick={follow}>
          {children}
        </a>
      );
    },
  };
  return (
    <Markdown remarkPlugins={[remarkGfm]} urlTransform={answerUrl} components={components}>
      {linkCitations(content)}
    </Markdown>
  );
}
