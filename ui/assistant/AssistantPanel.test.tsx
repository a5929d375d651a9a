// The assistant panel in a DOM: readiness and the key strip, sending, citations that open
// notes, links in an answer, hostile answers, the scope choice and clearing. The model run
// and the backend are replaced; everything the panel draws is real.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AssistantAnswer, AssistantRequest } from "./run_assistant";
import { makeNotes } from "./test_notes";
// Servers, streams and a DOM on a shared machine: generous time per test.
vi.setConfig({ testTimeout: 30_000 });


const backend = vi.hoisted(() => ({
  key: "",
  saved: [] as string[],
  localNames: [] as string[],
  requests: [] as AssistantRequest[],
  answer: (_r: AssistantRequest): AssistantAnswer => ({ textStream: (async function* () {})() }),
}));

vi.mock("../bridge/commands", () => ({
  commandApi: {
    getGatewayKey: async () => backend.key,
    setGatewayKey: async (key: string) => {
      backend.saved.push(key);
      backend.key = key;
      return null;
    },
    deleteGatewayKey: async () => {
      backend.saved.push("");
      backend.key = "";
      return null;
    },
    resolveLocalModel: async () => ({ present: false, source: "missing", path: "" }),
  },
}));
vi.mock("./catalogue", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./catalogue")>()),
  detectLocalModels: async () => backend.localNames,
}));
vi.mock("./run_assistant", () => ({
  runAssistant: (request: AssistantRequest) => {
    backend.requests.push(request);
    return backend.answer(request);
  },
}));

const { AssistantPanel } = await import("./AssistantPanel");

const notes = makeNotes([
  ["10 Strategy/Q3 2026 Rocks - Final.md", "Rocks."],
  ["30 Sales/Pipeline.md", "Pipeline."],
  ["40 Delivery/Process.md", "Process."],
  ["Archive/process.md", "Older process."],
]);

function answerWith(...pieces: string[]) {
  backend.answer = () => ({
    textStream: (async function* () {
      for (const p of pieces) yield p;
    })(),
  });
}

function renderPanel(props: { currentPath?: string | null } = {}) {
  const opened: string[] = [];
  const view = render(
    <AssistantPanel notes={notes} currentPath={props.currentPath ?? null} onOpenNote={(n) => opened.push(n.rel_path)} />,
  );
  return { opened, view };
}

const input = () => screen.getByLabelText("Question") as HTMLTextAreaElement;
const modelPicker = () => screen.getByLabelText("Model") as HTMLSelectElement;
const suggestions = () =>
  ["What are our Q3 2026 rocks?", "Summarise our sales pipeline and next actions.", "Who owns the delivery process and what are the key steps?"].map(
    (s) => screen.getByRole("button", { name: s }) as HTMLButtonElement,
  );

async function ask(question: string) {
  fireEvent.change(input(), { target: { value: question } });
  fireEvent.keyDown(input(), { key: "Enter" });
  await waitFor(() => expect(screen.queryByRole("button", { name: "Stop" })).toBeNull());
}

beforeEach(() => {
  backend.key = "";
  backend.saved = [];
  backend.localNames = [];
  backend.requests = [];
  answerWith("ok");
  localStorage.clear();
});
afterEach(cleanup);

describe("readiness and the key strip", () => {
  it("without a key on a gateway model: strip open, question box, suggestions and Send disabled", async () => {
    renderPanel();
    await screen.findByText("AI Gateway key (stored locally, this machine only)");
    expect(modelPicker().value).toBe("claude-sonnet-4-6");
    expect(modelPicker().title).toBe("Balanced — default");
    expect(input().disabled).toBe(true);
    expect(input().placeholder).toBe("Add your AI Gateway key to start");
    expect(suggestions().every((b) => b.disabled)).toBe(true);
    expect((screen.getByRole("button", { name: "Send" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Ask the Quirn")).toBeTruthy();
  });

  it("a local chat model is the effective choice, ready without a key, strip hidden until toggled", async () => {
    backend.localNames = ["nomic-embed-text", "qwen3:8b"];
    renderPanel();
    await waitFor(() => expect(modelPicker().value).toBe("local:qwen3:8b"));
    expect([...modelPicker().options].map((o) => o.textContent)).toEqual([
      "Local · qwen3:8b",
      "Claude Sonnet 4.6",
      "Claude Opus 4.8",
      "Gemini 2.5 Flash",
    ]);
    expect(input().disabled).toBe(false);
    expect(input().placeholder).toBe("Ask the Quirn…");
    expect(suggestions().some((b) => b.disabled)).toBe(false);
    expect(screen.queryByTestId("chat-key-strip")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "AI Gateway key" }));
    expect(screen.getByTestId("chat-key-strip")).toBeTruthy();
  });

  it("a typed key makes the panel ready and is used unsaved; saving trims it and closes the strip", async () => {
    renderPanel();
    const field = (await screen.findByTestId("chat-key-input")) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "  vck_typed  " } });
    expect(input().disabled).toBe(false);
    await ask("Hello?");
    expect(backend.requests[0].apiKey).toBe("vck_typed");
    expect(backend.saved).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByTestId("chat-key-strip")).toBeNull());
    expect(backend.saved).toEqual(["vck_typed"]);
  });

  it("starts from the stored key when it opens again", async () => {
    backend.key = "vck_stored";
    renderPanel();
    await waitFor(() => expect(input().disabled).toBe(false));
    expect(screen.queryByTestId("chat-key-strip")).toBeNull();
  });

  it("picking a model stores it at once", async () => {
    backend.localNames = ["qwen3:8b"];
    renderPanel();
    await waitFor(() => expect(modelPicker().value).toBe("local:qwen3:8b"));
    fireEvent.change(modelPicker(), { target: { value: "gemini-2.5-flash" } });
    expect(localStorage.getItem("orvo-quirn:chat-model-id")).toBe("gemini-2.5-flash");
    expect(modelPicker().value).toBe("gemini-2.5-flash");
  });
});

describe("asking", () => {
  beforeEach(() => {
    backend.localNames = ["qwen3:8b"];
  });

  it("Enter sends, Shift+Enter does not; a suggestion sends its own text; the clear button follows the messages", async () => {
    renderPanel();
    await waitFor(() => expect(input().disabled).toBe(false));
    expect(screen.queryByRole("button", { name: "Clear chat" })).toBeNull();
    fireEvent.change(input(), { target: { value: "line one" } });
    fireEvent.keyDown(input(), { key: "Enter", shiftKey: true });
    expect(backend.requests).toHaveLength(0);
    fireEvent.click(suggestions()[0]);
    await waitFor(() => expect(backend.requests).toHaveLength(1));
    expect(backend.requests[0].turns).toEqual([{ role: "user", content: "What are our Q3 2026 rocks?" }]);
    expect(backend.requests[0].model.ollamaModel).toBe("qwen3:8b");
    expect(backend.requests[0].scope).toEqual({ type: "project" });
    await waitFor(() => expect(screen.getByRole("button", { name: "Clear chat" })).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Clear chat" }));
    expect(screen.queryByRole("button", { name: "Clear chat" })).toBeNull();
    expect(screen.getByText("Ask the Quirn")).toBeTruthy();
  });

  it("Stop ends a running answer and keeps its text", async () => {
    let release!: () => void;
    backend.answer = (r) => ({
      textStream: (async function* () {
        yield "Partial answer";
        await new Promise<void>((resolve, reject) => {
          release = resolve;
          r.abortSignal.addEventListener("abort", () => reject(Object.assign(new Error("stop"), { name: "AbortError" })));
        });
      })(),
    });
    renderPanel();
    await waitFor(() => expect(input().disabled).toBe(false));
    fireEvent.change(input(), { target: { value: "Go" } });
    fireEvent.keyDown(input(), { key: "Enter" });
    await screen.findByText("Partial answer");
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    await screen.findByRole("button", { name: "Send" });
    expect(screen.getByText("Partial answer")).toBeTruthy();
    expect(screen.queryByTestId("chat-error")).toBeNull();
    release();
  });

  it("the scope follows the current note and falls back to the whole vault when it goes", async () => {
    const { view } = renderPanel({ currentPath: "30 Sales/Pipeline.md" });
    await waitFor(() => expect(input().disabled).toBe(false));
    const scope = screen.getByLabelText("Scope") as HTMLSelectElement;
    fireEvent.change(scope, { target: { value: "note" } });
    await ask("About this note?");
    expect(backend.requests[0].scope).toEqual({ type: "note", path: "30 Sales/Pipeline.md" });
    view.rerender(<AssistantPanel notes={notes} currentPath={null} onOpenNote={() => {}} />);
    await waitFor(() => expect(scope.value).toBe("project"));
    expect((within(scope).getByRole("option", { name: "Current note" }) as HTMLOptionElement).disabled).toBe(true);
  });
});

describe("an answer", () => {
  beforeEach(() => {
    backend.localNames = ["qwen3:8b"];
  });

  it.each([
    ["a full path", "[[10 Strategy/Q3 2026 Rocks - Final.md]]", "Q3 2026 Rocks - Final", "10 Strategy/Q3 2026 Rocks - Final.md"],
    ["a path with an alias", "[[30 Sales/Pipeline.md|the pipeline]]", "Pipeline", "30 Sales/Pipeline.md"],
    ["a path without .md", "[[40 Delivery/Process]]", "Process", "40 Delivery/Process.md"],
    ["a bare name in another case", "[[PROCESS]]", "PROCESS", "40 Delivery/Process.md"],
  ])("cites %s as a button that opens the note", async (_name, citation, label, opens) => {
    answerWith("See ", citation, ".");
    const { opened } = renderPanel();
    await waitFor(() => expect(input().disabled).toBe(false));
    await ask("Where?");
    const button = screen.getByRole("button", { name: label });
    expect(button.tagName).toBe("BUTTON");
    fireEvent.click(button);
    expect(opened).toEqual([opens]);
  });

  it("a citation of no note of the vault opens nothing", async () => {
    answerWith("See [[../../etc/passwd]] and [[Nowhere/Missing.md]].");
    const { opened } = renderPanel();
    await waitFor(() => expect(input().disabled).toBe(false));
    await ask("Where?");
    fireEvent.click(screen.getByRole("button", { name: "passwd" }));
    fireEvent.click(screen.getByRole("button", { name: "Missing" }));
    expect(opened).toEqual([]);
  });

  it("renders hostile Markdown inert: HTML as text, unsafe links emptied, web links in a new context", async () => {
    answerWith(
      '<script>window.__pwned = 1</script><img src=x onerror="window.__pwned = 2">\n\n',
      "[run](javascript:window.__pwned=3) [data](data:text/html,hi) [web](https://example.com/x) [mail](mailto:a@b.c)\n\n",
      "| a | b |\n|---|---|\n| ~~x~~ | y |\n",
    );
    renderPanel();
    await waitFor(() => expect(input().disabled).toBe(false));
    await ask("Hostile?");
    const answer = screen.getAllByTestId("chat-answer")[0];
    expect(answer.querySelector("script, img, iframe")).toBeNull();
    expect(answer.textContent).toContain("<script>window.__pwned = 1</script>");
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
    const link = (name: string) => within(answer).getByText(name).closest("a")!;
    expect(link("run").getAttribute("href") ?? "").toBe("");
    expect(link("data").getAttribute("href") ?? "").toBe("");
    expect(link("web").getAttribute("href")).toBe("https://example.com/x");
    expect(link("web").getAttribute("target")).toBe("_blank");
    expect(link("web").getAttribute("rel")).toBe("noreferrer");
    expect(link("mail").getAttribute("href")).toBe("mailto:a@b.c");
    expect(answer.querySelector("table del")).not.toBeNull();
  });

  it("a failed answer shows its text in the error line and in italics in the answer", async () => {
    backend.answer = () => ({
      textStream: (async function* () {
        throw new Error("Ollama daemon unreachable at http://127.0.0.1:11434: fetch failed");
      })(),
    });
    renderPanel();
    await waitFor(() => expect(input().disabled).toBe(false));
    await ask("Hi");
    const text =
      "Couldn't reach the local Ollama model (127.0.0.1:11434 not responding). Start Ollama, or pick a Gateway model in the selector.";
    expect(screen.getByTestId("chat-error").textContent).toBe(text);
    const answer = screen.getAllByTestId("chat-answer")[0];
    expect(answer.querySelector("em")?.textContent).toBe("⚠️ " + text);
  });
});

it("scrolls the messages to the bottom as pieces arrive", async () => {
  backend.localNames = ["qwen3:8b"];
  Object.defineProperty(HTMLElement.prototype, "scrollHeight", { configurable: true, get: () => 1000 });
  answerWith("a", "b");
  renderPanel();
  await waitFor(() => expect(input().disabled).toBe(false));
  await ask("Scroll?");
  const area = screen.getByTestId("chat-messages");
  await act(async () => {});
  expect(area.scrollTop).toBe(1000);
  delete (HTMLElement.prototype as { scrollHeight?: number }).scrollHeight;
});
