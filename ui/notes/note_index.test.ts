import { describe, expect, it } from "vitest";
import type { Note } from "../bridge/types";
import {
  buildBacklinks,
  buildLinkIndex,
  buildNoteTree,
  dashboardColumns,
  duplicateFolders,
  extractWikiLinks,
  groupByType,
  indexNotes,
  isHubNote,
  noteTags,
  noteTitle,
  notesWithTag,
  outgoingLinks,
  plainText,
  resolveLink,
  tagCounts,
} from "./note_index";
import { nameOrder } from "./link_targets";
import type { TreeNode, VaultNote } from "./types";

// Builds VaultNotes from [rel_path, content] pairs, already in load order.
function vault(...files: [string, string?][]): VaultNote[] {
  const notes: Note[] = files.map(([rel_path, content = ""]) => ({
    rel_path,
    abs_path: `/v/${rel_path}`,
    name: rel_path.split("/").pop()!.replace(/\.md$/, ""),
    content,
  }));
  return indexNotes(notes);
}

const paths = (notes: VaultNote[] | undefined) => (notes ?? []).map((n) => n.rel_path);

describe("indexNotes", () => {
  it("adds front matter, body, key and search text, keeping the order", () => {
    const [a, b] = vault(
      ["Ops/Ünïque Plan.md", "---\ntitle: Q3\n---\n# Head-ing\n> **Bold** _it_ `code` [l](u) | x\n```\nSECRET\n```\nTail"],
      ["b.md", "no front matter"],
    );
    expect(a.frontmatter).toEqual({ title: "Q3" });
    expect(a.body).toBe("# Head-ing\n> **Bold** _it_ `code` [l](u) | x\n```\nSECRET\n```\nTail");
    expect(a.key).toBe("ünïque plan");
    expect(a.plain).toBe("  head ing\n    bold    it   code   l  u    x\n \ntail");
    expect(b.body).toBe("no front matter");
    expect(b.frontmatter).toEqual({});
  });
});

describe("plainText", () => {
  it("matches the two-step definition on generated bodies", () => {
    const reference = (body: string) =>
      body.replace(/```[\s\S]*?```/g, " ").replace(/[#>*_`[\]()|-]/g, " ").toLowerCase();
    const pieces = ["`", "```", "````", "A", "b", "#", "-", "[", "]", "(", ")", "|", ">", "*", "_", " ", "\n", "Ä"];
    let seed = 5;
    const rand = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000;
    for (let i = 0; i < 3000; i++) {
      let body = "";
      const length = 1 + Math.floor(rand() * 25);
      for (let p = 0; p < length; p++) body += pieces[Math.floor(rand() * pieces.length)];
      expect(plainText(body), JSON.stringify(body)).toBe(reference(body));
    }
  });
});

describe("noteTitle and noteTags", () => {
  it.each([
    ["title: Plan", "Plan"],
    ["title: ''", ""],
    ["title: 2024", "file-name"],
    ["title: [a, b]", "file-name"],
    ["other: x", "file-name"],
  ])("front matter %j gives the title %j", (fm, title) => {
    expect(noteTitle(vault([`file-name.md`, `---\n${fm}\n---\n`])[0])).toBe(title);
  });

  it.each([
    ["tags: [1, x]", ["1", "x"]],
    ["tags: x", []],
    ["tags: a, b", []],
    ["tags: ['#Sales', [p, q], true]", ["#Sales", "p,q", "true"]],
    ["other: 1", []],
  ])("front matter %j gives the tags %j", (fm, tags) => {
    expect(noteTags(vault(["n.md", `---\n${fm}\n---\n`])[0])).toEqual(tags);
  });
});

describe("link index and resolveLink", () => {
  const notes = vault(["a/Plan.md"], ["b/Plan.md"], ["q/Shout.MD"], ["x.md"], ["z/x.md"], ["Top.md"], ["Guide.md.md"]);
  const index = buildLinkIndex(notes);
  it.each([
    ["Plan", "b/Plan.md"],
    ["q/shout", "q/Shout.MD"],
    ["a/plan", "a/Plan.md"],
    ["A/PLAN.MD", "a/Plan.md"],
    ["x", "z/x.md"],
    ["x.md", "z/x.md"],
    ["Plan#Goals|the plan", "b/Plan.md"],
    ["  top | Top note ", "Top.md"],
    ["top#a|b#c", "Top.md"],
    ["Guide.md", "Guide.md.md"],
    ["guide.md.md", "Guide.md.md"],
    ["Pla", undefined],
    ["Plan/x", undefined],
    ["", undefined],
    ["#heading only", undefined],
  ])("%j resolves to %j", (link, rel) => {
    expect(resolveLink(index, link)?.rel_path).toBe(rel);
  });
});

describe("extractWikiLinks", () => {
  it.each([
    ["link with heading and alias", "see [[Plan#Goals|the plan]].", ["Plan"]],
    ["image embed skipped, note embed kept", "![[chart.PNG]] ![[Plan]] [[pic.jpeg|x]]", ["Plan"]],
    ["every image extension", "[[a.png]][[a.jpg]][[a.gif]][[a.svg]][[a.webp]][[a.bmp]][[a.avif]][[a.pdf]]", ["a.pdf"]],
    ["fenced block and inline code", "```\n[[InFence]]\n```\n`[[InSpan]]` [[Real]]", ["Real"]],
    ["repeats kept in order", "[[B]] [[A]] [[B]]", ["B", "A", "B"]],
    ["empty and blank targets skipped", "[[ ]] [[#top]] [[|x]] [[]]", []],
    ["no closing bracket inside", "[[a]b]] [[ok]]", ["ok"]],
    ["trimmed", "[[  Spaced Name  ]]", ["Spaced Name"]],
  ])("%s", (_name, body, targets) => {
    expect(extractWikiLinks(body)).toEqual(targets);
  });

  it.each([
    ["link across inline code", "[[a `x` b]]", ["a   b"]],
    ["link across a fenced block", "[[a ```\n]]\n``` b]] [[c]]", ["a   b", "c"]],
    ["inline span enclosing a fenced block", "`a ```[[x]]``` b` [[y]]", ["y"]],
    ["an unclosed fence is three backticks of inline spans", "```a `[[x]]` [[y]]", ["x", "y"]],
    ["a span runs to the next backtick, even in a fence", "`[[x]] ``` [[y]]", ["y"]],
  ])("%s", (_name, body, targets) => {
    expect(extractWikiLinks(body)).toEqual(targets);
  });

  it("matches the plain definition on generated bodies", () => {
    // The definition: blank fenced blocks, then inline spans, then match the links.
    const reference = (body: string) =>
      [...body.replace(/```[\s\S]*?```/g, " ").replace(/`[^`]*`/g, " ").matchAll(/!?\[\[([^\]]+)\]\]/g)]
        .map((m) => m[1].split("#")[0].split("|")[0].trim())
        .filter((t) => t !== "" && !/\.(png|jpe?g|gif|svg|webp|bmp|avif)$/i.test(t));
    const pieces = ["[[", "]]", "[", "]", "`", "```", "a", "Plan", "b|c", "#h", " ", "\n", "!", ".png", "x.md",
      ".JpEg", ".Gif", "p", "\t", "\u00a0", "\u2028", "\u3000", "\ufeff", "\u180e", "\u200b"];
    let seed = 11;
    const rand = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000;
    let linked = 0;
    for (let i = 0; i < 8000; i++) {
      let body = "";
      const length = 1 + Math.floor(rand() * 40);
      for (let p = 0; p < length; p++) body += pieces[Math.floor(rand() * pieces.length)];
      const expected = reference(body);
      if (expected.length > 0) linked++;
      expect(extractWikiLinks(body), JSON.stringify(body)).toEqual(expected);
    }
    expect(linked).toBeGreaterThan(500);
  });
});

describe("outgoingLinks and buildBacklinks", () => {
  const notes = vault(
    ["alpha.md", "[[beta]] [[Beta]] [[alpha]] [[missing]] [[gamma]]"],
    ["beta.md", "[[gamma]] and again [[gamma|g]] and `[[alpha]]`"],
    ["gamma.md", "[[beta]]\n---\nfm: not here"],
    ["Zed.md", "[[beta]]"],
    ["ant.md", "[[beta]]"],
    ["fm.md", "---\nowner: '[[beta]]'\n---\nno links in the body"],
  );
  const index = buildLinkIndex(notes);

  it("lists each linked note once, in order, without the note itself", () => {
    expect(paths(outgoingLinks(notes[0], index))).toEqual(["beta.md", "gamma.md"]);
  });

  it("lists each linking note once, sorted by name, with no self links", () => {
    const back = buildBacklinks(notes, index);
    expect(paths(back.get("/v/beta.md"))).toEqual(["alpha.md", "ant.md", "gamma.md", "Zed.md"]);
    expect(paths(back.get("/v/gamma.md"))).toEqual(["alpha.md", "beta.md"]);
    expect(back.has("/v/alpha.md")).toBe(false);
    expect(back.has("/v/fm.md")).toBe(false);
  });

  it("matches the plain definition on generated vaults", () => {
    // For each note in load order, its distinct link texts, resolved; a note is added to
    // its target's list unless it is the target or already there; lists sorted by name.
    const reference = (all: VaultNote[], index: ReadonlyMap<string, VaultNote>) => {
      const lists = new Map<string, VaultNote[]>();
      for (const n of all) {
        for (const text of new Set(extractWikiLinks(n.body))) {
          const to = resolveLink(index, text);
          if (to === undefined || to.abs_path === n.abs_path) continue;
          const list = lists.get(to.abs_path) ?? [];
          if (!list.some((m) => m.abs_path === n.abs_path)) list.push(n);
          lists.set(to.abs_path, list);
        }
      }
      for (const list of lists.values()) list.sort((a, b) => a.name.localeCompare(b.name));
      return lists;
    };
    const names = ["Plan", "plan", "Beta", "__proto__", "constructor", "toString", "Ann Lee", "x", "Zed", "älpha"];
    const folders = ["", "a/", "b/", "a/c/"];
    const links = ["Plan", "plan.md", "a/plan", "Beta#Goals", "Beta|b", " Ann Lee ", "__proto__", "constructor", "toString", "x", "Zed", "nowhere", "älpha"];
    let seed = 11;
    const rand = (n: number) => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) % n;
    for (let round = 0; round < 200; round++) {
      const files = new Map<string, string>();
      for (let i = 0, count = 1 + rand(12); i < count; i++) {
        const body = Array.from({ length: rand(6) }, () => `[[${links[rand(links.length)]}]]`).join(" text ");
        files.set(`${folders[rand(folders.length)]}${names[rand(names.length)]}.md`, body);
      }
      const sorted = [...files].sort(([a], [b]) => (a.toLowerCase() < b.toLowerCase() ? -1 : 1));
      const all = vault(...sorted);
      const index = buildLinkIndex(all);
      const got = buildBacklinks(all, index);
      const want = reference(all, index);
      expect(new Set(got.keys())).toEqual(new Set(want.keys()));
      for (const [key, list] of want) expect(paths(got.get(key)), key).toEqual(paths(list));
    }
  });
});

describe("buildNoteTree", () => {
  type Shape = string | [string, Shape[]];
  const shape = (nodes: TreeNode[]): Shape[] =>
    nodes.map((n) => (n.kind === "folder" ? [n.name, shape(n.children)] : n.name));

  it("puts hub notes first, then folders, then notes, in numeric order", () => {
    const tree = buildNoteTree(
      vault(
        ["10 Strategy/b.md"],
        ["10 Strategy/Index.md"],
        ["2 Ops/Item 10.md"],
        ["2 Ops/Item 9.md"],
        ["Alpha.md"],
        ["Home.md"],
        ["Orvo Business Map.md"],
        ["Roadmap.md"],
      ),
    );
    expect(shape(tree)).toEqual([
      "Home",
      "Orvo Business Map",
      ["2 Ops", ["Item 9", "Item 10"]],
      ["10 Strategy", ["Index", "b"]],
      "Alpha",
      "Roadmap",
    ]);
  });

  it("gives folders their joined path and notes their rel_path and record", () => {
    const notes = vault(["a/b/c.MD"]);
    const [a] = buildNoteTree(notes);
    expect(a).toMatchObject({ kind: "folder", name: "a", path: "a" });
    const b = a.kind === "folder" ? a.children[0] : undefined;
    expect(b).toMatchObject({ kind: "folder", name: "b", path: "a/b" });
    const c = b?.kind === "folder" ? b.children[0] : undefined;
    expect(c).toEqual({ kind: "note", name: "c", path: "a/b/c.MD", note: notes[0] });
  });

  it.each([
    ["home", true],
    ["GLOSSARY", true],
    ["Index", true],
    ["Sales Map", true],
    ["sales MAP", true],
    ["Roadmap", false],
    ["Map", false],
    ["Home page", false],
  ])("isHubNote(%j) is %s", (name, hub) => {
    expect(isHubNote(name)).toBe(hub);
  });
});

describe("tag catalogues", () => {
  const notes = vault(
    ["a.md", "---\ntags: [ops, Sales, ops]\n---\n"],
    ["b.md", "---\ntags: [sales, '#ops']\n---\n"],
    ["c.md", "---\ntags: [beta, Sales]\n---\n"],
    ["d.md", "---\ntags: beta\n---\n"],
  );

  it("counts every occurrence, most used first, then by tag", () => {
    expect(tagCounts(notes)).toEqual([
      { tag: "ops", count: 2 },
      { tag: "Sales", count: 2 },
      { tag: "#ops", count: 1 },
      { tag: "beta", count: 1 },
      { tag: "sales", count: 1 },
    ]);
  });

  it("finds notes by exact tag in load order", () => {
    expect(paths(notesWithTag(notes, "Sales"))).toEqual(["a.md", "c.md"]);
    expect(paths(notesWithTag(notes, "ops"))).toEqual(["a.md"]);
  });
});

describe("groupByType", () => {
  it("groups typed notes by size, then type; notes by name", () => {
    const notes = vault(
      ["z.md", "---\ntype: person\n---\n"],
      ["a.md", "---\ntype: person\n---\n"],
      ["r.md", "---\ntype: rock\n---\n"],
      ["m.md", "---\ntype: 3\n---\n"],
      ...["type: ''", "type: 0", "type: false", "type:", "type: []", "other: x"].map(
        (fm, i): [string, string] => [`none${i}.md`, `---\n${fm}\n---\n`],
      ),
    );
    expect(groupByType(notes).map((g) => [g.type, paths(g.notes)])).toEqual([
      ["person", ["a.md", "z.md"]],
      ["3", ["m.md"]],
      ["rock", ["r.md"]],
    ]);
  });

  it("reads the groups off a known name order as they would be sorted, equal names in list order", () => {
    const notes = vault(
      ...["b/Zeta.md", "a/alpha.md", "c/Zeta.md", "Émile.md", "10 x.md", "2 x.md", "beta.md"].map(
        (p, i): [string, string] => [p, `---
type: ${i % 3 === 0 ? "one" : "two"}
---
`],
      ),
    );
    const byName = nameOrder(notes.map((n) => n.name));
    expect(groupByType(notes, byName)).toEqual(groupByType(notes));
    // One made for another list is not taken for this one.
    expect(groupByType(notes, byName.slice(1))).toEqual(groupByType(notes));
  });
});

describe("dashboardColumns", () => {
  it("keeps first-appearance order, drops title/type/tags, puts status first", () => {
    const notes = vault(
      ["a.md", "---\ntitle: A\nowner: x\n2024: y\ntype: t\n---\n"],
      ["b.md", "---\ntags: [a]\nreview_date: 2026-01-01\nstatus: done\nowner: z\n---\n"],
    );
    expect(dashboardColumns(notes)).toEqual(["status", "owner", "2024", "review_date"]);
    expect(dashboardColumns(notes.slice(1))).toEqual(["status", "review_date", "owner"]);
    expect(dashboardColumns(vault(["c.md", "---\nowner: x\nstatus: s\n---\n"]))).toEqual(["status", "owner"]);
  });
});

describe("duplicateFolders", () => {
  it.each<[string, [string, number][], { key: string; folders: [string, number][] }[]]>([
    ["a lone folder forms no group", [["30 Sales", 3]], []],
    [
      "sales folders meet, larger first",
      [["30 Sales", 1], ["31 Sales & Marketing", 2], ["40 People", 1]],
      [{ key: "sale", folders: [["31 Sales & Marketing", 2], ["30 Sales", 1]] }],
    ],
    [
      "digit-only names share the empty key; ties keep first-met order",
      [["01", 1], ["00", 1]],
      [{ key: "", folders: [["01", 1], ["00", 1]] }],
    ],
    [
      "one final s comes off",
      [["Business", 1], ["Business Units", 2]],
      [{ key: "busines", folders: [["Business Units", 2], ["Business", 1]] }],
    ],
    [
      "groups sorted by key",
      [["Team", 1], ["2 teams", 1], ["Ops", 1], ["9 OPS/x", 1]],
      [
        { key: "op", folders: [["Ops", 1], ["9 OPS", 1]] },
        { key: "team", folders: [["Team", 1], ["2 teams", 1]] },
      ],
    ],
  ])("%s", (_name, folders, groups) => {
    const files: [string][] = [["top.md"]];
    for (const [folder, count] of folders) for (let i = 0; i < count; i++) files.push([`${folder}/n${i}.md`]);
    expect(duplicateFolders(vault(...files))).toEqual(
      groups.map((g) => ({ key: g.key, folders: g.folders.map(([name, count]) => ({ name, count })) })),
    );
  });
});
