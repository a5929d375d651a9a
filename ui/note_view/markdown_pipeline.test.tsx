// The shared Markdown pipeline: what survives of a text's classes and links, which texts
// are refused as too deep or too large, and how a text that cannot be drawn is shown.
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import type { Element, Root } from "hast";
import { markdownToTree, restrictedPolicy, TooComplex } from "./markdown_pipeline";
import { MAX_NESTING, nestingEstimate } from "./markdown_limits";
import { UntrustedMarkdown } from "./MarkdownView";
import { NoteBody } from "./NoteBody";
import { CANNOT_DRAW } from "./DrawGuard";
import { VAULT } from "./test_notes";

vi.mock("../bridge/invoke", () => ({ openExternal: vi.fn() }));
vi.mock("../bridge/commands", () => ({ commandApi: { readAsset: () => new Promise(() => {}) } }));

afterEach(cleanup);

function elements(tree: Root): Element[] {
  const out: Element[] = [];
  const stack: (Root | Element)[] = [tree];
  while (stack.length) {
    const n = stack.pop()!;
    if (n.type === "element") out.push(n);
    for (const c of n.children) if (c.type === "element") stack.push(c);
  }
  return out;
}

const classesOf = (tree: Root) => elements(tree).flatMap((e) => (e.properties.className as string[] | undefined) ?? []);

describe("classes a text writes", () => {
  it.each([
    ["overlay utility classes", '<div class="fixed inset-0 z-50 bg-white">cover</div>'],
    ["corner prompt", '<span class="fixed bottom-4 right-4 z-50 rounded-xl">key?</span>'],
    ["the program's own classes", '<div class="prose-orvo wikilink note-plain-notice">x</div>'],
    ["classes on a code block", '<pre class="absolute top-0"><code class="hljs z-50 language-js">x</code></pre>'],
  ])("%s never keep their names", (_name, text) => {
    const classes = classesOf(markdownToTree(text));
    for (const c of classes) expect(c === "hljs" || /^(user-content-|language-)/.test(c), c).toBe(true);
    expect(classes.some((c) => c.startsWith("user-content-"))).toBe(true);
  });

  it("keeps the renderer's own classes and highlights named languages", () => {
    const classes = classesOf(markdownToTree("- [x] done\n\n```js\nlet a = 1;\n```\n\nText[^1]\n\n[^1]: note"));
    expect(classes).toEqual(expect.arrayContaining(["contains-task-list", "task-list-item", "hljs", "language-js", "footnotes"]));
  });
});

describe("texts too deep or too large", () => {
  it.each([
    ["3,000 nested quotes", ">".repeat(3000) + " deep"],
    ["2,000 nested divs", "<div>".repeat(2000) + "x" + "</div>".repeat(2000)],
    ["a list nested by indentation", Array.from({ length: 400 }, (_, i) => " ".repeat(2 * i) + "- item").join("\n")],
    ["markers on one line", "- ".repeat(1000) + "x"],
  ])("%s is refused before parsing", (_name, text) => {
    expect(nestingEstimate(text)).toBeGreaterThan(MAX_NESTING);
    expect(() => markdownToTree(text)).toThrow(TooComplex);
  });

  it("emphasis nested inside emphasis is refused after parsing", () => {
    const text = "*a _".repeat(350) + "x" + "_ a*".repeat(350);
    expect(nestingEstimate(text)).toBeLessThan(MAX_NESTING);
    expect(() => markdownToTree(text)).toThrow(TooComplex);
  }, 30_000);

  it.each([
    ["C++ templates in code", "```cpp\n" + "std::vector<int> v;\n".repeat(500) + "```\n\nand `map<string, int>` ".repeat(300)],
    ["ordinary nested lists and quotes", "> - a\n>   - b\n>     > c\n".repeat(200)],
    ["many closed elements", "<div><span>x</span></div>\n".repeat(2000)],
  ])("%s is drawn", (_name, text) => {
    expect(nestingEstimate(text)).toBeLessThan(20);
    expect(() => markdownToTree(text)).not.toThrow();
  });
});

describe("a body that cannot be drawn", () => {
  it("shows its text as plain, escaped text under the notice, and the next body draws again", () => {
    const hostile = "<div>".repeat(2000) + "<img src=x onerror=alert(1)>" + "</div>".repeat(2000);
    const props = { vaultPath: VAULT, linkIndex: new Map(), onOpenNote: () => {} };
    const view = render(<NoteBody body={hostile} {...props} />);
    expect(view.getByText(CANNOT_DRAW)).toBeTruthy();
    const plain = view.getByTestId("note-plain");
    expect(plain.querySelector("pre")?.textContent).toBe(hostile);
    expect(plain.querySelector("img, div div")).toBeNull();
    view.rerender(<NoteBody body={"# Fine"} {...props} />);
    expect(view.queryByText(CANNOT_DRAW)).toBeNull();
    expect(view.container.querySelector("h1")?.textContent).toBe("Fine");
  });
});

describe("UntrustedMarkdown", () => {
  it("keeps only the allowed link schemes and never navigates", () => {
    const onLink = vi.fn();
    const text = "[c](cite:Plan.md) [w](https://example.com) [m](mailto:a@b.c) [n](wiki:Plan) [j](javascript:alert(1)) [t](tel:1) ![i](data:image/png;base64,AA==)";
    const view = render(
      <UntrustedMarkdown markdown={text} policy={restrictedPolicy(["cite", "http", "https", "mailto"])} onLink={onLink} />,
    );
    const hrefs = [...view.container.querySelectorAll("a")].map((a) => a.getAttribute("href") ?? "");
    expect(hrefs).toEqual(["cite:Plan.md", "https://example.com", "mailto:a@b.c", "", "", ""]);
    expect(view.container.querySelector("img")?.getAttribute("src") ?? "").toBe("");
    for (const a of view.container.querySelectorAll("a")) {
      const click = new MouseEvent("click", { bubbles: true, cancelable: true });
      a.dispatchEvent(click);
      expect(click.defaultPrevented).toBe(true);
    }
    expect(onLink.mock.calls.map((c) => c[0])).toEqual(["cite:Plan.md", "https://example.com", "mailto:a@b.c"]);
    fireEvent.click(view.container);
  });

  it("draws HTML as inert markup and a too-deep answer as plain text", () => {
    const view = render(<UntrustedMarkdown markdown={'<b onclick="alert(1)" class="fixed">x</b><script>alert(1)</script>'} />);
    expect(view.container.querySelector("script, [onclick]")).toBeNull();
    view.rerender(<UntrustedMarkdown markdown={">".repeat(5000)} />);
    expect(view.getByText(CANNOT_DRAW)).toBeTruthy();
  });
});
