import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { setTransport, type Args, type Transport } from "../bridge/invoke";
import type { Note, Settings, Vault } from "../bridge/types";
import { MANUAL_SYNC_MESSAGE, type SyncBarProps, type SyncHost } from "./sync_seam";
import { PICK_FOLDER_TITLE, WorkspaceApp } from "./WorkspaceApp";
import { NoteEditor } from "./lazy_editor";
import { preloadViews } from "./view_registry";
import { VaultLoader } from "./vault_loader";
import { stubNote } from "../notes/vault_index";

// CodeMirror measures text through ranges, which jsdom does not lay out.
beforeAll(() => {
  const empty = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  const zero = () => ({ x: 0, y: 0, left: 0, top: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON: () => ({}) }) as DOMRect;
  Range.prototype.getClientRects = empty;
  Range.prototype.getBoundingClientRect = zero;
});

// The editor and the views come from chunks of their own; loaded ahead here, as the window
// does once idle, so these tests see them drawn at once (lazy_part.test.tsx covers loading).
beforeAll(() => Promise.all([NoteEditor.preload(), preloadViews()]));

function note(rel: string, content = "Text of " + rel): Note {
  return {
    rel_path: rel,
    abs_path: "/v/" + rel,
    name: rel.slice(rel.lastIndexOf("/") + 1).replace(/\.md$/, ""),
    content,
  };
}

/** A backend in memory: settings, one note list per vault, and the event channel. */
class FakeBackend {
  settings: Settings = { vaults: [], active: null, sync_mode: null };
  notes = new Map<string, Note[]>();
  calls: { cmd: string; args: Args }[] = [];
  picked: string | null = null;
  pickTitles: string[] = [];
  failLoad: string | null = null;
  leaveNoActive = false;
  /** While set, listings wait for it. */
  listGate: Promise<void> | null = null;
  watchGate: Promise<void> | null = null;
  /** What the backend names as the note to open on, in place of the rule's pick. */
  openingOverride: string | null = null;
  /** How many times the event stream was opened. */
  watches = 0;
  private listeners = new Map<string, Set<(p: unknown) => void>>();

  emit(name: string) {
    for (const l of this.listeners.get(name) ?? []) l(null);
  }

  count(cmd: string) {
    return this.calls.filter((c) => c.cmd === cmd).length;
  }

  transport(): Transport {
    return {
      invoke: async (cmd, args) => {
        this.calls.push({ cmd, args });
        switch (cmd) {
          case "get_settings":
            return this.settings;
          case "add_vault": {
            const v: Vault = { name: String(args.name), path: String(args.path) };
            this.settings = { ...this.settings, vaults: [...this.settings.vaults, v], active: v.path };
            this.notes.set(v.path, this.notes.get(v.path) ?? []);
            return this.settings;
          }
          case "set_active_vault":
            this.settings = { ...this.settings, active: String(args.path) };
            return this.settings;
          case "remove_vault": {
            const vaults = this.settings.vaults.filter((v) => v.path !== args.path);
            const active = this.leaveNoActive ? null : this.settings.active === args.path ? (vaults[0]?.path ?? null) : this.settings.active;
            this.settings = { ...this.settings, vaults, active };
            return this.settings;
          }
          case "load_vault":
            if (this.failLoad) throw new Error(this.failLoad);
            return this.notes.get(String(args.vaultPath)) ?? [];
          case "opening_note": {
            if (this.failLoad) throw new Error(this.failLoad);
            // The shell's own rule over the notes, standing in for the backend's walk.
            const notes = this.notes.get(String(args.vaultPath)) ?? [];
            const pick = VaultLoader.openingOf(notes.map((n) => stubNote({ ...n, size: 0, stamp: "" })));
            const found = notes.find((n) => n.abs_path === (this.openingOverride ?? pick?.abs_path));
            return found ? { ...found, content: undefined, size: found.content.length, stamp: found.content } : null;
          }
          case "list_notes":
            if (this.listGate) await this.listGate;
            if (this.failLoad) throw new Error(this.failLoad);
            // The text stands in for the stamp: it changes whenever the note does.
            return (this.notes.get(String(args.vaultPath)) ?? []).map((n) => ({ ...n, content: undefined, size: n.content.length, stamp: n.content }));
          case "read_note": {
            const found = [...this.notes.values()].flat().find((n) => n.abs_path === args.absPath);
            if (!found) throw new Error("No such file or directory (os error 2)");
            return found.content;
          }
          case "is_git_repo":
            return false;
          case "start_watch":
            if (this.watchGate) await this.watchGate;
            return null;
          case "write_note": {
            const list = [...this.settings.vaults].flatMap((v) => this.notes.get(v.path) ?? []);
            const target = list.find((n) => n.abs_path === args.absPath);
            if (target) target.content = String(args.content);
            return null;
          }
          default:
            throw new Error("unknown command: " + cmd);
        }
      },
      shell: async () => null,
      watch: (name, dispatch) => {
        this.watches += 1;
        const set = this.listeners.get(name) ?? new Set();
        set.add(dispatch);
        this.listeners.set(name, set);
        return () => set.delete(dispatch);
      },
      pickFolder: async (title) => {
        this.pickTitles.push(title);
        return this.picked;
      },
    };
  }
}

let backend: FakeBackend;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  backend = new FakeBackend();
  setTransport(backend.transport());
});

afterEach(() => {
  cleanup();
  setTransport(null);
});

function withVault(notes: Note[]) {
  backend.settings = { vaults: [{ name: "Demo", path: "/v" }], active: "/v", sync_mode: null };
  backend.notes.set("/v", notes);
}

const heading = () => screen.getByRole("heading", { level: 1 }).textContent;

describe("WorkspaceApp", () => {
  it("welcomes a new user and connects the folder they pick", async () => {
    backend.picked = "/Users/ann/Team Vault/";
    backend.notes.set("/Users/ann/Team Vault/", [note("Alpha.md"), note("00 Home/Home.md")]);
    render(<WorkspaceApp />);
    await screen.findByText("Welcome to Orvo Quirn");
    fireEvent.click(screen.getByRole("button", { name: /Select Quirn Folder/ }));

    await screen.findByTestId("vault-notice");
    expect(backend.pickTitles).toEqual([PICK_FOLDER_TITLE]);
    expect(backend.calls.find((c) => c.cmd === "add_vault")?.args).toEqual({
      name: "Team Vault",
      path: "/Users/ann/Team Vault/",
    });
    expect(screen.getByTestId("vault-notice").textContent).toContain("Vault connected");
    // Home wins over the first note when there is no business map.
    await waitFor(() => expect(heading()).toBe("Home"));
    expect(JSON.parse(localStorage.getItem("orvo-quirn:recents:/Users/ann/Team Vault/")!)).toEqual(["00 Home/Home.md"]);
  });

  it("stays on the welcome screen when the picker is cancelled", async () => {
    render(<WorkspaceApp />);
    fireEvent.click(await screen.findByRole("button", { name: /Select Quirn Folder/ }));
    await waitFor(() => expect(backend.pickTitles).toHaveLength(1));
    expect(backend.count("add_vault")).toBe(0);
    expect(screen.getByText("Welcome to Orvo Quirn")).toBeTruthy();
  });

  it("shows the failure of opening the vault on the error screen", async () => {
    withVault([note("a.md")]);
    backend.failLoad = "No such file or directory (os error 2)";
    render(<WorkspaceApp />);
    await screen.findByText("Something went wrong");
    expect(screen.getByTestId("error-text").textContent).toBe("No such file or directory (os error 2)");
    expect(screen.getByRole("button", { name: "Choose a different folder" })).toBeTruthy();
  });

  it("shows the note it opens on before the listing arrives, and the listing's pick should the two differ", async () => {
    withVault([note("Alpha.md"), note("Home.md")]);
    let release = () => {};
    backend.listGate = new Promise((r) => (release = r));
    render(<WorkspaceApp />);
    await waitFor(() => expect(heading()).toBe("Home"));
    expect(screen.getByTestId("note-count").textContent).toBe("");
    expect(screen.getByTestId("workspace").dataset.indexState).toBe("loading");
    release();
    await waitFor(() => expect(screen.getByTestId("note-count").textContent).toBe("2 notes"));
    await waitFor(() => expect(screen.getByTestId("workspace").dataset.indexState).toBe("ready"));
    expect(heading()).toBe("Home");
    cleanup();

    // The vault changed between the backend's walk and the listing.
    backend.openingOverride = "/v/Alpha.md";
    backend.listGate = new Promise((r) => (release = r));
    render(<WorkspaceApp />);
    await waitFor(() => expect(heading()).toBe("Alpha"));
    release();
    await waitFor(() => expect(heading()).toBe("Home"));
  });

  it("starts the watch as the opening note shows, and lists the vault only once the watch has started", async () => {
    withVault([note("Alpha.md"), note("Home.md")]);
    let release = () => {};
    backend.watchGate = new Promise((r) => (release = r));
    render(<WorkspaceApp />);
    await waitFor(() => expect(heading()).toBe("Home"));
    await waitFor(() => expect(backend.count("start_watch")).toBe(1));
    expect(backend.count("list_notes")).toBe(0);
    release();
    await waitFor(() => expect(screen.getByTestId("note-count").textContent).toBe("2 notes"));
    expect(backend.count("start_watch")).toBe(1);
  });

  it("reloads on disk changes except while editing, and shows the empty state when the open note is gone", async () => {
    withVault([note("Alpha.md"), note("Orvo Business Map.md")]);
    render(<WorkspaceApp />);
    await waitFor(() => expect(heading()).toBe("Orvo Business Map"));
    // A reload after a change on disk starts from a fresh listing.
    const loads = () => backend.count("list_notes");
    // The first load done: the watch started, the vault listed and indexed.
    await waitFor(() => expect(screen.getByTestId("workspace").dataset.indexState).toBe("ready"));
    expect(screen.getByTestId("note-count").textContent).toBe("2 notes");
    expect(backend.count("start_watch")).toBe(1);

    backend.notes.set("/v", [...backend.notes.get("/v")!, note("Beta.md")]);
    const before = loads();
    act(() => backend.emit("vault-changed"));
    await waitFor(() => expect(screen.getByTestId("note-count").textContent).toBe("3 notes"));
    expect(loads()).toBe(before + 1);

    fireEvent.click(screen.getByRole("button", { name: /Edit/ }));
    await screen.findByText(/Editing/);
    await act(async () => {
      backend.emit("vault-changed");
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(loads()).toBe(before + 1);

    fireEvent.click(screen.getByRole("button", { name: /Cancel/ }));
    backend.notes.set("/v", [note("Alpha.md")]);
    await waitFor(() => expect(screen.queryByText(/Editing/)).toBeNull());
    await act(async () => {
      backend.emit("vault-changed");
      await new Promise((r) => setTimeout(r, 20));
    });
    await screen.findByText("Nothing open yet");
    expect(loads()).toBe(before + 2);
    // Opening and closing the editor kept the one event stream open.
    expect(backend.watches).toBe(1);
  });

  it("saves through the vault, reloads and closes the editor", async () => {
    withVault([note("Home.md", "## Start\n\nold text\n")]);
    render(<WorkspaceApp />);
    await waitFor(() => expect(heading()).toBe("Home"));
    fireEvent.click(screen.getByRole("button", { name: /Edit/ }));
    await screen.findByText(/Editing/);
    fireEvent.click(screen.getByRole("button", { name: /Save/ }));
    await waitFor(() => expect(screen.queryByText(/Editing/)).toBeNull());
    const write = backend.calls.find((c) => c.cmd === "write_note");
    expect(write?.args).toEqual({ absPath: "/v/Home.md", content: "## Start\n\nold text\n" });
    const writeAt = backend.calls.indexOf(write!);
    expect(backend.calls.slice(writeAt + 1).some((c) => c.cmd === "list_notes")).toBe(true);
  });

  it("toggles the quick switcher with Control-K even from a text field", async () => {
    withVault([note("Home.md")]);
    render(<WorkspaceApp />);
    const filter = await screen.findByPlaceholderText("Filter notes…");
    filter.focus();
    fireEvent.keyDown(filter, { key: "K", ctrlKey: true });
    expect(await screen.findByPlaceholderText("Jump to a note…")).toBeTruthy();
    fireEvent.keyDown(window, { key: "k", metaKey: true });
    await waitFor(() => expect(screen.queryByPlaceholderText("Jump to a note…")).toBeNull());
  });

  it("goes back to the welcome screen when the last vault is removed", async () => {
    withVault([note("Home.md")]);
    backend.settings.vaults.push({ name: "Other", path: "/o" });
    backend.notes.set("/o", [note("Other.md")]);
    render(<WorkspaceApp />);
    await waitFor(() => expect(heading()).toBe("Home"));

    const removeFromPicker = async (name: string) => {
      fireEvent.click(within(screen.getByTestId("vault-picker")).getAllByRole("button")[0]);
      const row = screen.getAllByTestId("vault-option").find((r) => r.textContent?.startsWith(name))!;
      fireEvent.click(within(row).getByTitle("Remove from list (does not delete files)"));
    };
    // Removing the open vault opens the one the backend makes active.
    await removeFromPicker("Demo");
    await waitFor(() => expect(heading()).toBe("Other"));
    // With one vault left there is no remove control.
    fireEvent.click(within(screen.getByTestId("vault-picker")).getAllByRole("button")[0]);
    expect(screen.queryByTitle("Remove from list (does not delete files)")).toBeNull();
  });

  it("shows the welcome screen when a removal leaves no active vault", async () => {
    withVault([note("Home.md")]);
    backend.settings.vaults.push({ name: "Other", path: "/o" });
    backend.leaveNoActive = true;
    render(<WorkspaceApp />);
    await waitFor(() => expect(heading()).toBe("Home"));
    fireEvent.click(within(screen.getByTestId("vault-picker")).getAllByRole("button")[0]);
    const row = screen.getAllByTestId("vault-option")[1];
    fireEvent.click(within(row).getByTitle("Remove from list (does not delete files)"));
    await screen.findByText("Welcome to Orvo Quirn");
  });

  it("shows the registered view for a sidebar button and the folder view for a breadcrumb", async () => {
    withVault([note("10 Strategy/Plan.md"), note("Home.md")]);
    render(<WorkspaceApp />);
    await waitFor(() => expect(heading()).toBe("Home"));
    // Views wait for the index.
    await waitFor(() => expect(screen.getByTestId("workspace").dataset.indexState).toBe("ready"));

    fireEvent.click(screen.getByRole("button", { name: "Tidy" }));
    expect(within(screen.getByTestId("view-housekeeping")).getByRole("heading", { level: 1 }).textContent).toBe(
      "Housekeeping",
    );
    expect(screen.getByRole("button", { name: "Tidy" }).getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(screen.getByRole("button", { name: /Quick switch/ }));
    fireEvent.change(await screen.findByPlaceholderText("Jump to a note…"), { target: { value: "Plan" } });
    fireEvent.keyDown(screen.getByPlaceholderText("Jump to a note…"), { key: "Enter" });
    await waitFor(() => expect(heading()).toBe("Plan"));
    fireEvent.click(within(screen.getByRole("navigation", { name: "Folder" })).getByRole("button", { name: "10 Strategy" }));
    const folder = screen.getByTestId("view-folder");
    expect(within(folder).getByRole("heading", { level: 1 }).textContent).toBe("10 Strategy");
    expect(within(folder).getByTestId("breadcrumbs").textContent).toBe("Vault/10 Strategy");
    expect(screen.getByRole("button", { name: "Tidy" }).getAttribute("aria-pressed")).toBe("false");
  });

  it("hands its sync moments to the controller of a git vault", async () => {
    withVault([note("Home.md", "Home text\n")]);
    backend.settings.vaults.push({ name: "Plain", path: "/o" });
    backend.notes.set("/o", [note("Other.md")]);
    const ops: string[] = [];
    let host: SyncHost | null = null;
    const createSyncController = (h: SyncHost) => {
      host = h;
      return {
        refreshStatus: async (path: string) => void ops.push("refresh " + path),
        startSync: async (push: boolean, message: string) => void ops.push("sync " + push + " " + message),
        toggleSyncMode: async () => {
          ops.push("toggle");
          h.setMode(h.current().mode === "auto" ? "manual" : "auto");
        },
      };
    };
    const SyncBar = (p: SyncBarProps) => (
      <div data-testid="sync-bar">
        {p.mode}
        <button onClick={p.onSync}>Sync</button>
        <button onClick={p.onToggleMode}>Mode</button>
      </div>
    );
    render(
      <WorkspaceApp
        isGitRepo={async (path) => path === "/v"}
        createSyncController={createSyncController}
        SyncBar={SyncBar}
      />,
    );
    await waitFor(() => expect(heading()).toBe("Home"));
    // Opening the git vault refreshes its status once its git answer is in.
    await waitFor(() => expect(ops).toEqual(["refresh /v"]));
    expect(host!.current()).toMatchObject({ activeVault: "/v", mode: "auto" });
    expect([...host!.current().gitVaults]).toEqual(["/v"]);

    fireEvent.click(within(screen.getByTestId("sync-bar")).getByRole("button", { name: "Sync" }));
    await waitFor(() => expect(ops.at(-1)).toBe("sync true " + MANUAL_SYNC_MESSAGE));

    const saveHome = async () => {
      fireEvent.click(screen.getByRole("button", { name: /Edit/ }));
      await screen.findByText(/Editing/);
      fireEvent.click(screen.getByRole("button", { name: /Save/ }));
      await waitFor(() => expect(screen.queryByText(/Editing/)).toBeNull());
    };
    await saveHome();
    await waitFor(() => expect(ops.at(-1)).toBe("sync true Edit: Home"));

    // In manual mode a save only refreshes the status.
    fireEvent.click(within(screen.getByTestId("sync-bar")).getByRole("button", { name: "Mode" }));
    await waitFor(() => expect(screen.getByTestId("sync-bar").textContent).toContain("manual"));
    await saveHome();
    await waitFor(() => expect(ops.slice(-2)).toEqual(["toggle", "refresh /v"]));

    // A vault that is not a repository has no bar and starts nothing.
    const before = ops.length;
    await act(async () => {
      fireEvent.click(within(screen.getByTestId("vault-picker")).getAllByRole("button")[0]);
    });
    fireEvent.click(screen.getAllByTestId("vault-option").find((r) => r.textContent?.startsWith("Plain"))!);
    await waitFor(() => expect(heading()).toBe("Other"));
    expect(screen.queryByTestId("sync-bar")).toBeNull();
    expect(ops.length).toBe(before);
  });
});
