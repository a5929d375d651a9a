import { describe, expect, it } from "vitest";
import type { VaultNote } from "../notes/types";
import {
  INITIAL_STATE,
  ancestorFolders,
  checkGitVaults,
  defaultNote,
  latestOnly,
  notesForPaths,
  lastPathPiece,
  workspaceReducer,
  type WorkspaceAction,
  type WorkspaceState,
} from "./workspace_state";

function note(rel: string): VaultNote {
  const name = rel.slice(rel.lastIndexOf("/") + 1).replace(/\.md$/i, "");
  return {
    rel_path: rel,
    abs_path: "/v/" + rel,
    name,
    content: "",
    frontmatter: {},
    body: "",
    key: name.toLowerCase(),
    plain: "",
  };
}

function run(actions: WorkspaceAction[], from: WorkspaceState = INITIAL_STATE): WorkspaceState {
  return actions.reduce(workspaceReducer, from);
}

describe("lastPathPiece", () => {
  it.each([
    ["/Users/ann/Team Vault", "Vault", "Team Vault"],
    ["/Users/ann/Team Vault/", "Vault", "Team Vault"],
    ["/srv/quirn///", "Vault", "quirn"],
    ["/", "Vault", "Vault"],
    ["///", "Vault", "Vault"],
    ["", "Vault", "Vault"],
    ["plain", "Vault", "plain"],
    ["/Users/ann/Team Vault/", "/", "Team Vault"],
    ["/", "/", "/"],
  ])("%j (none: %j) gives %j", (path, whenNone, piece) => {
    expect(lastPathPiece(path, whenNone)).toBe(piece);
  });
});

describe("defaultNote", () => {
  const map = note("00 Home/Orvo Business Map.md");
  const home = note("00 Home/Home.md");
  const first = note("00 Home/Alpha.md");
  const resolverFor = (notes: VaultNote[]) => (text: string) => notes.find((n) => n.key === text.toLowerCase());

  it.each([
    ["the business map first", [first, home, map], map],
    ["Home without the map", [first, home], home],
    ["the first note otherwise", [first, note("b.md")], first],
  ])("%s", (_label, notes, expected) => {
    expect(defaultNote(notes, resolverFor(notes))).toBe(expected);
  });

  it("gives none for an empty vault", () => {
    expect(defaultNote([], () => undefined)).toBeNull();
  });
});

describe("workspaceReducer phases", () => {
  const vault = { name: "V", path: "/v" };
  const opened: WorkspaceAction = {
    type: "vault-opened",
    path: "/v",
    notes: [note("a.md")],
    favorites: ["a.md"],
    recents: [],
  };

  it("moves from loading to ready and resets what a vault opening resets", () => {
    const busy = run([
      { type: "settings-loaded", vaults: [vault], syncMode: "manual" },
      opened,
      { type: "note-opened", absPath: "/v/a.md", recents: ["a.md"] },
      { type: "editing", on: true },
      { type: "view-selected", view: "tags" },
    ]);
    expect(busy.editing).toBe(false); // choosing a view closes the editor
    const reopened = workspaceReducer({ ...busy, editing: true }, opened);
    expect(reopened).toMatchObject({
      phase: "ready",
      activeVault: "/v",
      currentNote: null,
      view: "note",
      editing: false,
      syncMode: "manual",
      favorites: ["a.md"],
    });
  });

  it.each<[string, WorkspaceAction[], Partial<WorkspaceState>]>([
    ["no active vault", [{ type: "needs-vault" }], { phase: "needs-vault" }],
    ["a failed start", [{ type: "failed", text: "boom (os error 2)" }], { phase: "error", errorText: "boom (os error 2)" }],
    ["an error left by adding a vault", [{ type: "failed", text: "x" }, opened], { phase: "ready", errorText: "" }],
    ["the last vault removed", [opened, { type: "vault-closed" }], { phase: "needs-vault", activeVault: null, notes: [] }],
    ["opening a vault that fails", [opened, { type: "editing", on: true }, { type: "failed", text: "gone" }], { phase: "error", editing: false }],
  ])("%s", (_label, actions, expected) => {
    expect(run(actions)).toMatchObject(expected);
  });

  it("drops a reload that belongs to a vault no longer open", () => {
    const s = run([opened]);
    const other = [note("z.md")];
    expect(workspaceReducer(s, { type: "notes-loaded", path: "/old", notes: other }).notes).toBe(s.notes);
    expect(workspaceReducer(s, { type: "notes-loaded", path: "/v", notes: other }).notes).toBe(other);
  });

  it("keeps the view when the default note is chosen, and switches to it when a note is opened", () => {
    const inTags = run([opened, { type: "view-selected", view: "tags" }]);
    expect(workspaceReducer(inTags, { type: "default-note", absPath: "/v/a.md", recents: ["a.md"] }).view).toBe("tags");
    expect(workspaceReducer(inTags, { type: "note-opened", absPath: "/v/a.md", recents: ["a.md"] }).view).toBe("note");
  });

  it("toggles the switcher", () => {
    const once = run([{ type: "switcher", open: "toggle" }]);
    expect(once.switcherOpen).toBe(true);
    expect(workspaceReducer(once, { type: "switcher", open: "toggle" }).switcherOpen).toBe(false);
  });
});

describe("latestOnly", () => {
  it("applies only the answer of the newest request, whatever the order of arrival", async () => {
    const run = latestOnly();
    const applied: string[] = [];
    let resolveOld!: (v: string) => void;
    let resolveNew!: (v: string) => void;
    const old = run(new Promise<string>((r) => (resolveOld = r)), (v) => applied.push(v));
    const fresh = run(new Promise<string>((r) => (resolveNew = r)), (v) => applied.push(v));
    resolveNew("new");
    resolveOld("old");
    expect(await fresh).toBe(true);
    expect(await old).toBe(false);
    expect(applied).toEqual(["new"]);
  });
});

describe("checkGitVaults", () => {
  it("keeps the repositories and counts failures as no", async () => {
    const vaults = [
      { name: "a", path: "/a" },
      { name: "b", path: "/b" },
      { name: "c", path: "/c" },
      { name: "d", path: "/d" },
    ];
    const answers: Record<string, () => Promise<boolean>> = {
      "/a": async () => true,
      "/b": async () => false,
      "/c": async () => {
        throw new Error("unknown command: is_git_repo");
      },
      "/d": () => {
        throw new Error("thrown before any promise");
      },
    };
    const git = await checkGitVaults(vaults, (p) => answers[p]());
    expect([...git]).toEqual(["/a"]);
  });
});

describe("small helpers", () => {
  it("turns stored paths into notes, dropping missing ones and keeping order", () => {
    const a = note("a.md");
    const b = note("x/b.md");
    const byPath = new Map([a, b].map((n) => [n.rel_path, n]));
    expect(notesForPaths(["x/b.md", "gone.md", "a.md"], (p) => byPath.get(p))).toEqual([b, a]);
  });

  it.each([
    ["a/b/c.md", ["a", "a/b"]],
    ["top.md", []],
  ])("folders above %j", (rel, folders) => {
    expect(ancestorFolders(rel)).toEqual(folders);
  });
});
