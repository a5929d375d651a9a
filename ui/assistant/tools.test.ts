// The vault tools as the model meets them: names, descriptions, the JSON Schema of their
// input, the filters and caps, and the result records field by field.
import { describe, expect, it, vi } from "vitest";
import { asSchema } from "ai";
import { scopeNotes } from "./prompt";
import { LIST_LIMIT, vaultTools } from "./tools";
import { makeNotes } from "./test_notes";

const notes = makeNotes([
  ["10 Strategy/Rocks.md", "---\ntitle: Q3 Rocks\ntype: moc\ntags: [Strategy, sales]\n---\n# Rocks\n\nShip the **portal**."],
  ["30 Sales/Pipeline.md", "---\ntype: Client\ntags: [Sales]\n---\nPipeline with three deals."],
  ["30 Salesforce/Setup.md", "---\ntype: client\n---\nCRM setup."],
  ["30 Sales/Numbers.md", "---\ntype: 42\ntags: [7, true]\n---\nNumbers."],
  ["Inbox.md", "---\ntype: null\n---\nUnsorted."],
]);

async function run<T>(tool: { execute?: unknown }, input: unknown): Promise<T> {
  return (await (tool.execute as (i: unknown, o: unknown) => Promise<T>)(input, { toolCallId: "t", messages: [] })) as T;
}

describe("vaultTools as the model sees them", () => {
  const tools = vaultTools(notes);

  it("offers list_notes, search_notes and read_notes, in that order, with their descriptions", () => {
    expect(Object.keys(tools)).toEqual(["list_notes", "search_notes", "read_notes"]);
    expect(tools.list_notes.description).toBe(
      "List notes (a table of contents), optionally filtered by folder prefix, frontmatter type, or tag. Returns path, title, type and tags — not full content. Use this first to find which notes to read.",
    );
    expect(tools.search_notes.description).toBe(
      "Keyword search across the notes. Returns the best-matching notes (path, title, snippet). Use for specific terms; use list_notes to browse by structure.",
    );
    expect(tools.read_notes.description).toBe(
      "Read the full content of specific notes by their exact path (as returned by list_notes/search_notes). Read several at once.",
    );
  });

  it("renders each input schema as draft-7 JSON Schema", () => {
    const schema = (name: keyof typeof tools) => JSON.stringify(asSchema(tools[name].inputSchema as Parameters<typeof asSchema>[0]).jsonSchema);
    expect(schema("list_notes")).toBe(
      JSON.stringify({
        $schema: "http://json-schema.org/draft-07/schema#",
        type: "object",
        properties: {
          folder: { description: "Only notes whose path starts with this folder, e.g. '30 Sales'", type: "string" },
          type: { description: "Only notes with this frontmatter `type`, e.g. 'client', 'process', 'moc'", type: "string" },
          tag: { description: "Only notes carrying this tag", type: "string" },
        },
        additionalProperties: false,
      }),
    );
    expect(schema("search_notes")).toBe(
      JSON.stringify({
        $schema: "http://json-schema.org/draft-07/schema#",
        type: "object",
        properties: { query: { type: "string", description: "Keywords to search for" } },
        required: ["query"],
        additionalProperties: false,
      }),
    );
    expect(schema("read_notes")).toBe(
      JSON.stringify({
        $schema: "http://json-schema.org/draft-07/schema#",
        type: "object",
        properties: {
          paths: { minItems: 1, maxItems: 12, type: "array", items: { type: "string" }, description: "Exact note paths to read" },
        },
        required: ["paths"],
        additionalProperties: false,
      }),
    );
  });

  it.each([
    ["no paths", {}],
    ["an empty list", { paths: [] }],
    ["thirteen paths", { paths: Array(13).fill("a.md") }],
    ["a path of the wrong type", { paths: [1] }],
    ["an unknown field", { paths: ["a.md"], extra: true }],
  ])("the schema refuses read_notes input with %s", async (_name, input) => {
    const result = await asSchema(tools.read_notes.inputSchema).validate!(input);
    expect(result.success).toBe(false);
  });
});

describe("list_notes", () => {
  const tools = vaultTools(notes);
  const list = (input: object) => run<{ count: number; truncated: boolean; notes: { path: string }[] }>(tools.list_notes, input);
  const paths = async (input: object) => (await list(input)).notes.map((n) => n.path);

  it("gives path, title, type and tags in that order, the type unchanged or null", async () => {
    const result = await list({});
    expect(Object.keys(result)).toEqual(["count", "truncated", "notes"]);
    expect(result.count).toBe(5);
    expect(result.notes.map((n) => JSON.stringify(n))).toEqual([
      '{"path":"10 Strategy/Rocks.md","title":"Q3 Rocks","type":"moc","tags":["Strategy","sales"]}',
      '{"path":"30 Sales/Pipeline.md","title":"Pipeline","type":"Client","tags":["Sales"]}',
      '{"path":"30 Salesforce/Setup.md","title":"Setup","type":"client","tags":[]}',
      '{"path":"30 Sales/Numbers.md","title":"Numbers","type":42,"tags":["7","true"]}',
      '{"path":"Inbox.md","title":"Inbox","type":null,"tags":[]}',
    ]);
  });

  it.each([
    ["a folder without the slash", { folder: "30 Sales" }, ["30 Sales/Pipeline.md", "30 Sales/Numbers.md"]],
    ["a folder with the slash", { folder: "30 Sales/" }, ["30 Sales/Pipeline.md", "30 Sales/Numbers.md"]],
    ["a type in another case", { type: "CLIENT" }, ["30 Sales/Pipeline.md", "30 Salesforce/Setup.md"]],
    ["a numeric type given as digits", { type: "42" }, ["30 Sales/Numbers.md"]],
    ["a type no note without one matches", { type: "null" }, []],
    ["a tag, case-sensitive", { tag: "Sales" }, ["30 Sales/Pipeline.md"]],
    ["filters combined", { folder: "30 Sales", type: "client" }, ["30 Sales/Pipeline.md"]],
    ["empty strings as not given", { folder: "", type: "", tag: "" }, notes.map((n) => n.rel_path)],
  ])("filters by %s", async (_name, input, expected) => {
    expect(await paths(input)).toEqual(expected);
  });

  it("returns the first 400 and says whether more matched", async () => {
    const many = (n: number) => makeNotes(Array.from({ length: n }, (_, i) => [`n${String(i).padStart(3, "0")}.md`, "x"] as const));
    const over = await run<{ count: number; truncated: boolean; notes: { path: string }[] }>(vaultTools(many(450)).list_notes, {});
    expect([over.count, over.truncated, over.notes.length, over.notes[399].path]).toEqual([LIST_LIMIT, true, 400, "n399.md"]);
    const exact = await run<{ count: number; truncated: boolean }>(vaultTools(many(400)).list_notes, {});
    expect([exact.count, exact.truncated]).toEqual([400, false]);
  });
});

describe("search_notes", () => {
  type Search = { count: number; results: { path: string; title: string; snippet: string }[] };

  it("returns at most 15 hits, each with path, title and a trimmed lower-case snippet of 240 characters at most", async () => {
    const long = "  Alpha " + "word ".repeat(100);
    const many = makeNotes(Array.from({ length: 40 }, (_, i) => [`n${i}.md`, `# Alpha ${i}\n\n${long}`] as const));
    const result = await run<Search>(vaultTools(many).search_notes, { query: "alpha" });
    expect(Object.keys(result)).toEqual(["count", "results"]);
    expect(result.count).toBe(15);
    expect(result.results).toHaveLength(15);
    for (const r of result.results) {
      expect(Object.keys(r)).toEqual(["path", "title", "snippet"]);
      expect(r.snippet.length).toBeLessThanOrEqual(240);
      expect(r.snippet).toBe(r.snippet.trim());
      expect(r.snippet).toBe(r.snippet.toLowerCase());
    }
    expect(result.results[0]).toMatchObject({ path: "n0.md", title: "n0" });
  });

  it("reads a search of every body in slices, letting the window's timers run between them", async () => {
    // Only the last note holds the word; the clock runs fast, so each slice ends at its first look.
    const many = makeNotes(Array.from({ length: 300 }, (_, i) => [`n${i}.md`, i === 299 ? "a zebra" : "text"] as const));
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (now += 50));
    try {
      let ticks = 0;
      const tick = () => {
        ticks++;
        if (ticks < 100) setTimeout(tick, 0);
      };
      setTimeout(tick, 0);
      const result = await run<Search>(vaultTools(many).search_notes, { query: "zebra" });
      expect(result.results.map((r) => r.path)).toEqual(["n299.md"]);
      expect(ticks).toBeGreaterThan(1);
    } finally {
      vi.restoreAllMocks();
    }
  });

  it("finds nothing for a blank query", async () => {
    expect(await run<Search>(vaultTools(notes).search_notes, { query: "   " })).toEqual({ count: 0, results: [] });
  });
});

describe("read_notes", () => {
  type Read = { notes: { path: string; title: string; frontmatter: object; content: string }[]; missing: string[] };
  const tools = vaultTools(notes);

  it("reads notes in request order and lists the paths it has no note for", async () => {
    const result = await run<Read>(tools.read_notes, {
      paths: ["30 Sales/Pipeline.md", "Nope.md", "10 Strategy/Rocks.md", "10 strategy/rocks.md", "Inbox", "Nope.md"],
    });
    expect(Object.keys(result)).toEqual(["notes", "missing"]);
    expect(result.notes.map((n) => n.path)).toEqual(["30 Sales/Pipeline.md", "10 Strategy/Rocks.md"]);
    expect(result.missing).toEqual(["Nope.md", "10 strategy/rocks.md", "Inbox", "Nope.md"]);
    expect(Object.keys(result.notes[1])).toEqual(["path", "title", "frontmatter", "content"]);
    expect(result.notes[1]).toEqual({
      path: "10 Strategy/Rocks.md",
      title: "Q3 Rocks",
      frontmatter: { title: "Q3 Rocks", type: "moc", tags: ["Strategy", "sales"] },
      content: "# Rocks\n\nShip the **portal**.",
    });
  });

  it("returns a note twice when asked twice, and never more than 12", async () => {
    const result = await run<Read>(tools.read_notes, { paths: Array(20).fill("Inbox.md").concat(["x.md"]) });
    expect(result.notes).toHaveLength(12);
    expect(result.missing).toEqual(["x.md"]);
  });

  it("sees only the scope's notes under a folder scope", async () => {
    const scoped = vaultTools(scopeNotes(notes, { type: "folder", path: "30 Sales" }));
    const result = await run<Read>(scoped.read_notes, { paths: ["10 Strategy/Rocks.md", "30 Sales/Numbers.md"] });
    expect(result.notes.map((n) => n.path)).toEqual(["30 Sales/Numbers.md"]);
    expect(result.missing).toEqual(["10 Strategy/Rocks.md"]);
  });
});
