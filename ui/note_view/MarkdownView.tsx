// Drawing the trees of the Markdown pipeline as React elements, and `UntrustedMarkdown`:
// any outside Markdown text (an assistant's answer, for instance) drawn with the same
// sanitising as a note body, links limited to a scheme allow-list, and the plain text
// with a notice when the text cannot be drawn.
import { memo, Suspense, useMemo } from "react";
import type { MouseEvent, ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import type { Components } from "hast-util-to-jsx-runtime";
import type { Root } from "hast";
import { DrawGuard, PlainNote } from "./DrawGuard";
import { markdownToTree, NOTE_POLICY } from "./markdown_pipeline";
import { useMarkdownExtras } from "./markdown_extras_load";
import type { LinkPolicy } from "./markdown_pipeline";

export type { Components } from "hast-util-to-jsx-runtime";

/** One tree of the pipeline as React elements, element components as given. */
export const TreeView = memo(function TreeView({ tree, components }: { tree: Root; components?: Partial<Components> }) {
  return toJsxRuntime(tree, {
    Fragment,
    jsx,
    jsxs,
    components,
    ignoreInvalidStyle: true,
    passKeys: true,
    passNode: true,
  });
});

export interface UntrustedMarkdownProps {
  markdown: string;
  // Links and images whose scheme is outside the policy lose their destination.
  policy?: LinkPolicy;
  // How a surviving link is drawn; by default a link that never navigates the window and
  // hands its destination to `onLink`.
  onLink?: (href: string) => void;
  // Element components beyond the link, as for TreeView.
  components?: Partial<Components>;
  className?: string;
  // Raw HTML in the text shown as text instead of parsed and sanitised.
  htmlAsText?: boolean;
}

interface ParsedProps {
  markdown: string;
  policy: LinkPolicy;
  components: Partial<Components>;
  htmlAsText: boolean;
}

function Parsed({ markdown, policy, components, htmlAsText }: ParsedProps) {
  useMarkdownExtras(markdown, htmlAsText);
  // Thrown here (text too large or too deep), caught by the guard around.
  const tree = useMemo(() => markdownToTree(markdown, { policy, htmlAsText }), [markdown, policy, htmlAsText]);
  return <TreeView tree={tree} components={components} />;
}

/** Outside Markdown drawn safely; see the top of this file. */
export function UntrustedMarkdown({
  markdown,
  policy = NOTE_POLICY,
  onLink,
  components,
  className,
  htmlAsText = false,
}: UntrustedMarkdownProps) {
  const all = useMemo<Partial<Components>>(() => {
    const link = ({ href, children }: { href?: string; children?: ReactNode }) => {
      const follow = (e: MouseEvent) => {
        e.preventDefault();
        if (href && onLink) onLink(href);
      };
      return (
        <a href={href} onClick={follow}>
          {children}
        </a>
      );
    };
    return { a: link, ...components };
  }, [onLink, components]);
  return (
    <div className={className ?? "prose-orvo"}>
      <DrawGuard text={markdown}>
        <Suspense fallback={<div className="note-pending" aria-busy="true" />}>
          <Parsed markdown={markdown} policy={policy} components={all} htmlAsText={htmlAsText} />
        </Suspense>
      </DrawGuard>
    </div>
  );
}

export { PlainNote };
