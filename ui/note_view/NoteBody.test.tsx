import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { NoteBody } from "./NoteBody";
import { makeVault, VAULT } from "./test_notes";

const { openExternal, readAsset } = vi.hoisted(() => ({
  openExternal: vi.fn(),
  readAsset: vi.fn(),
}));
vi.mock("../bridge/invoke", () => ({ openExternal }));
vi.mock("../bridge/commands", () => ({ commandApi: { readAsset } }));

const { notes, index } = makeVault({
  "Projects/Roadmap.md": "# Roadmap",
  "People/Ann Lee.md": "Ann",
});
const roadmap = notes[0];

beforeEach(() => {
  openExternal.mockReset().mockResolvedValue(undefined);
  readAsset.mockReset().mockReturnValue(new Promise(() => {}));
});
afterEach(cleanup);

function show(body: string, onOpenNote = vi.fn()) {
  const view = render(<NoteBody body={body} vaultPath={VAULT} linkIndex={index} onOpenNote={onOpenNote} />);
  const root = view.container.querySelector(".prose-orvo");
  if (!root) throw new Error("no prose-orvo block");
  return { root, onOpenNote, view };
}

describe("NoteBody wiki links", () => {
  it("draws a found link, and its click opens the note without navigating", () => {
    const { root, onOpenNote } = show("Read [[Roadmap#Q3|plan]] now.");
    const a = root.querySelector("a")!;
    expect(a.textContent).toBe("plan");
    expect(a.className).toBe("wikilink");
    expect(a.getAttribute("href")).toBe("#");
    expect(a.getAttribute("title")).toBe("Projects/Roadmap.md");
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    a.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(onOpenNote).toHaveBeenCalledExactlyOnceWith(roadmap);
    expect(openExternal).not.toHaveBeenCalled();
  });

  it("draws a missing link that does nothing", () => {
    const { root, onOpenNote } = show("[[Nowhere#Top]] and ![[Gone|the gone note]]");
    const links = [...root.querySelectorAll("a")];
    expect(links.map((a) => [a.textContent, a.className, a.getAttribute("title")])).toEqual([
      ["Nowhere › Top", "wikilink wikilink-missing", "Not found: Nowhere#Top"],
      ["↪ the gone note", "wikilink wikilink-missing", "Not found: Gone"],
    ]);
    links.forEach((a) => fireEvent.click(a));
    expect(onOpenNote).not.toHaveBeenCalled();
    expect(openExternal).not.toHaveBeenCalled();
  });

  it("resolves paths, embeds and names with spaces", () => {
    const { root, onOpenNote } = show("[[people/ann lee.md]] ![[Roadmap]]");
    const [ann, embed] = [...root.querySelectorAll("a")];
    expect(ann.getAttribute("title")).toBe("People/Ann Lee.md");
    expect(embed.textContent).toBe("↪ Roadmap");
    fireEvent.click(embed);
    expect(onOpenNote).toHaveBeenCalledWith(roadmap);
  });

  it("shows link and alternative texts exactly as written", () => {
    const { root } = show("[[Plan|*draft* <b>x</b> &amp; a\\b]] ![[chart_v2_.png]]");
    const a = root.querySelector("a")!;
    expect(a.textContent).toBe("*draft* <b>x</b> &amp; a\\b");
    expect(a.querySelector("em, b")).toBeNull();
    expect(root.querySelector(".note-image-placeholder")?.textContent).toBe("🖼 chart_v2_.png");
  });

  it("shows wiki links in code as written", () => {
    const { root } = show("`[[Roadmap]]`\n\n```\n[[Roadmap]]\n```");
    expect(root.querySelectorAll("a")).toHaveLength(0);
    expect([...root.querySelectorAll("code")].map((c) => c.textContent)).toEqual(["[[Roadmap]]", "[[Roadmap]]\n"]);
  });
});

describe("NoteBody other links", () => {
  it.each([
    ["[site](https://example.com/a?b=1 \"Title\")", "https://example.com/a?b=1"],
    ["<https://example.com>", "https://example.com"],
    ["www.example.com", "http://www.example.com"],
    ["[mail](mailto:a@b.c)", "mailto:a@b.c"],
    ["[rel](docs/a.md)", "docs/a.md"],
    ["[top](#top)", "#top"],
  ])("%s is handed to the opener and never navigates", (markdown, url) => {
    const { root } = show(markdown);
    const a = root.querySelector("a")!;
    expect(a.getAttribute("href")).toBe(url);
    expect(a.hasAttribute("title")).toBe(false);
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    a.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(openExternal).toHaveBeenCalledExactlyOnceWith(url);
  });

  it("ignores a failing opener and an empty destination", async () => {
    openExternal.mockRejectedValue(new Error("refused"));
    const { root } = show("[a](https://example.com) [b]()");
    const [a, b] = [...root.querySelectorAll("a")];
    fireEvent.click(a);
    fireEvent.click(b);
    await Promise.resolve();
    expect(openExternal).toHaveBeenCalledExactlyOnceWith("https://example.com");
  });
});

describe("NoteBody Markdown", () => {
  it("highlights only fenced blocks that name a known language", () => {
    const { root } = show("```ts\nconst a: number = 1;\n```\n\n```\nconst a = 1;\n```\n\n```yml\nkey: 1\n```");
    const [ts, plain, yml] = [...root.querySelectorAll("pre > code")];
    expect(ts.classList.contains("hljs")).toBe(true);
    expect(ts.querySelector(".hljs-keyword")?.textContent).toBe("const");
    expect(plain.className).toBe("");
    expect(plain.querySelector("span")).toBeNull();
    expect(yml.querySelector(".hljs-attr")?.textContent).toBe("key:");
  });

  it("gives headings slug ids, numbering repeats", () => {
    const { root } = show("# Goals & Plans\n## Goals & Plans\n### Goals & Plans\n<h2 id=\"mine\">Own id</h2>\n\n## Q3: Ship it!");
    expect([...root.querySelectorAll("h1,h2,h3")].map((h) => h.id)).toEqual([
      "goals--plans",
      "goals--plans-1",
      "goals--plans-2",
      "user-content-mine",
      "q3-ship-it",
    ]);
  });

  it("renders GFM tables, task lists, strikethrough and footnotes", () => {
    const { root } = show("| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n- [ ] open\n\n~~old~~ text[^n]\n\n[^n]: The note.");
    expect([...root.querySelectorAll("th")].map((t) => t.textContent)).toEqual(["a", "b"]);
    expect([...root.querySelectorAll("td")].map((t) => t.textContent)).toEqual(["1", "2"]);
    const boxes = [...root.querySelectorAll<HTMLInputElement>("input[type=checkbox]")];
    expect(boxes.map((b) => [b.checked, b.disabled])).toEqual([
      [true, true],
      [false, true],
    ]);
    expect(root.querySelector("del")?.textContent).toBe("old");
    expect(root.querySelector("section.footnotes li")?.textContent).toContain("The note.");
    expect(root.querySelector("section.footnotes li")?.id).toBe("user-content-fn-n");
  });

  it("renders ordinary formatting HTML", () => {
    const { root } = show(
      '<details open><summary>More</summary>Press <kbd>Ctrl</kbd> H<sub>2</sub>O x<sup>2</sup> <mark>key</mark> <abbr title="Objectives">OKR</abbr></details>\n\n<div class="callout"><span class="tag">Hi</span></div>\n\nLine<br>break<hr>',
    );
    expect(root.querySelector("details[open] > summary")?.textContent).toBe("More");
    expect(["kbd", "sub", "sup", "mark", "br", "hr"].map((t) => root.querySelector(t) !== null)).toEqual(
      Array(6).fill(true),
    );
    expect(root.querySelector("abbr")?.getAttribute("title")).toBe("Objectives");
    // The note's own classes are kept, prefixed so they can never reach the program's styles.
    expect(root.querySelector("div.user-content-callout > span.user-content-tag")?.textContent).toBe("Hi");
  });
});

describe("NoteBody images", () => {
  it("draws every image through the vault's image loader", async () => {
    readAsset.mockImplementation((_v: string, target: string) => Promise.resolve("data:image/png;base64,T" + target.length));
    const { root, view } = show("![[logo.png|small]] ![a b](<img/a b.png>) ![web](https://x.org/p.png) <img src=\"raw.png\" alt=\"raw\">");
    await view.findAllByRole("img");
    await vi.waitFor(() => expect(root.querySelectorAll("img")).toHaveLength(4));
    expect(readAsset.mock.calls).toEqual([
      [VAULT, "logo.png"],
      [VAULT, "img/a b.png"],
      [VAULT, "raw.png"],
    ]);
    expect([...root.querySelectorAll("img")].map((i) => [i.getAttribute("alt"), i.getAttribute("src")])).toEqual([
      ["logo.png", "data:image/png;base64,T8"],
      ["a b", "data:image/png;base64,T11"],
      ["web", "https://x.org/p.png"],
      ["raw", "data:image/png;base64,T7"],
    ]);
  });

  it("keeps loaded images when only the link index changes", async () => {
    readAsset.mockResolvedValue("data:image/png;base64,AA");
    const onOpen = vi.fn();
    const { root, view } = show("![[logo.png]] [[Roadmap]]", onOpen);
    await vi.waitFor(() => expect(root.querySelector("img")).not.toBeNull());
    const other = makeVault({ "Roadmap.md": "" }).index;
    view.rerender(<NoteBody body="![[logo.png]] [[Roadmap]]" vaultPath={VAULT} linkIndex={other} onOpenNote={onOpen} />);
    expect(root.querySelector("img")).not.toBeNull();
    expect(root.querySelector("a")?.getAttribute("title")).toBe("Roadmap.md");
    expect(readAsset).toHaveBeenCalledTimes(1);
  });
});
