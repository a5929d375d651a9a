// An assistant answer drawn through the interface's one sanitising Markdown pipeline.
// Answers are outside input, like notes: HTML in them is shown as text, and only
// citations ("cite:"), web and mail links keep their destination. A citation is a button
// that opens the note; any other link goes to the system's opener and never navigates the
// window.
import { useMemo, type MouseEvent, type ReactNode } from "react";
import { openExternal } from "../bridge/invoke";
import { restrictedPolicy } from "../note_view/markdown_pipeline";
import { UntrustedMarkdown, type Components } from "../note_view/MarkdownView";
import { CITE_SCHEME, linkCitations } from "./citations";

export const ANSWER_POLICY = restrictedPolicy(["cite", "http", "https", "mailto"]);

function openOutside(url: string) {
  try {
    Promise.resolve(openExternal(url)).catch(() => {});
  } catch {
    // The opener refused it; nothing to show.
  }
}

export function AnswerMarkdown({ content, onCite }: { content: string; onCite: (target: string) => void }) {
  const components = useMemo<Partial<Components>>(
    () => ({
      a({ href, children }: { href?: string; children?: ReactNode }) {
        if (href !== undefined && href.startsWith(CITE_SCHEME)) {
          const target = href.slice(CITE_SCHEME.length);
          return (
            <button
              type="button"
              className="cite-link font-medium text-gold underline decoration-dotted underline-offset-2 hover:decoration-solid"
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
    }),
    [onCite],
  );
  const markdown = useMemo(() => linkCitations(content), [content]);
  return <UntrustedMarkdown markdown={markdown} policy={ANSWER_POLICY} components={components} htmlAsText />;
}
