import { describe, expect, it, onTestFinished, vi } from "vitest";
import { createRoot } from "react-dom/client";
import { render, screen, waitFor } from "@testing-library/react";
import { extrasNeeded } from "./markdown_extras";

describe("which Markdown extras a text needs", () => {
  it.each([
    ["plain text with a wiki link [[Home]] and a < b", false, []],
    ["some <kbd>raw</kbd> HTML", false, ["parseRaw"]],
    ["a comment <!-- here -->", false, ["parseRaw"]],
    ["a line break<br>and <img src=x> and <div\nclass=y>", false, ["parseRaw"]],
    ["a rewritten wiki link [Plan](<wiki:Plan%20Q3>) and <https://example.com>", false, []],
    ["some <kbd>raw</kbd> HTML shown as text", true, []],
    ["```ts\nconst a = 1;\n```", false, ["highlight"]],
    ["> ~~~ python\n> x = 1\n> ~~~", false, ["highlight"]],
    ["```\nno language named\n```", false, []],
    ['<pre><code class="language-js">x</code></pre>', false, ["parseRaw", "highlight"]],
  ] as const)("%j (HTML as text: %j) needs %j", (text, htmlAsText, wanted) => {
    expect(extrasNeeded(text, htmlAsText)).toEqual(wanted);
  });
});

// A fresh module graph: nothing of the pipeline's extras is loaded yet, as in the window
// right after start-up.
async function freshModules() {
  vi.resetModules();
  const body = await import("./NoteBody");
  const pipeline = await import("./markdown_pipeline");
  const extras = await import("./markdown_extras");
  const load = await import("./markdown_extras_load");
  return { ...body, ...pipeline, ...extras, ...load };
}

describe("loading the extras on first need", () => {
  it("draws a note with code and HTML only once the highlighter and the parser have arrived", async () => {
    const { NoteBody, markdownExtrasPending } = await freshModules();
    const body = "Intro\n\n<kbd>Ctrl</kbd>\n\n```ts\nconst a = 1;\n```\n";
    // Drawn as in the window, outside any test `act`, so that React itself retries once
    // the chunks have arrived.
    const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const before = actEnvironment.IS_REACT_ACT_ENVIRONMENT;
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    const container = document.createElement("div");
    document.body.append(container);
    const root = createRoot(container);
    onTestFinished(() => {
      root.unmount();
      container.remove();
      actEnvironment.IS_REACT_ACT_ENVIRONMENT = before;
    });
    root.render(<NoteBody body={body} vaultPath="/v" linkIndex={new Map()} onOpenNote={() => {}} />);
    await waitFor(() => expect(container.querySelector(".note-pending")).not.toBeNull());
    // Until then the body waits (never drawn without highlighting or with the HTML as text).
    expect(container.textContent).not.toContain("Intro");
    await markdownExtrasPending(body);
    await waitFor(() => expect(container.querySelector(".hljs-keyword")?.textContent).toBe("const"));
    expect(container.querySelector("kbd")?.textContent).toBe("Ctrl");
    expect(container.querySelector(".note-pending")).toBeNull();
  });

  it("draws a plain note at once, without loading anything", async () => {
    const { NoteBody, extrasMissing } = await freshModules();
    // Wiki links become links in angle brackets, which are not HTML.
    render(<NoteBody body={"Just **text**, see [[Plan Q3]]."} vaultPath="/v" linkIndex={new Map()} onOpenNote={() => {}} />);
    expect(screen.getByText("text").tagName).toBe("STRONG");
    expect(screen.getByText("Plan Q3").className).toContain("wikilink");
    expect(extrasMissing("<b>x</b>\n```js\nx\n```")).toEqual(["parseRaw", "highlight"]);
  });

  it("refuses to build a tree without an extra the text needs, rather than drawing it differently", async () => {
    const { markdownToTree, ExtraNotLoaded } = await freshModules();
    expect(() => markdownToTree("```js\nlet a;\n```")).toThrow(ExtraNotLoaded);
    expect(() => markdownToTree("<div>x</div>")).toThrow(ExtraNotLoaded);
    expect(() => markdownToTree("```\nno language\n```")).not.toThrow();
  });
});
