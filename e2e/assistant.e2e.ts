// The assistant as a new user meets it, in a real browser against browser mode, with the
// fake local model server on its usual port: the local model is the effective choice, a
// suggested question is answered as it streams with a citation that opens the note; Stop
// keeps the text so far; a hostile answer renders inert; with the server gone the first
// failure text shows.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { indexNotes, noteTitle } from "../ui/notes/note_index";
import { searchNotes } from "../ui/notes/search";
import type { Note } from "../ui/bridge/types";
import { citationLabel } from "../ui/assistant/citations";
import { questionQuery, startFakeOllama, streamReply, type FakeOllama } from "./fakes/fake_ollama";
import { launchChromium } from "./lib/chromium";
import { makeSandbox, type Sandbox } from "./lib/sandbox";
import { saveScreenshot } from "./lib/screenshots";
import { startServer, type RunningServer } from "./lib/server";
import { waitFor } from "./lib/wait";

const OLLAMA_FAILURE =
  "Couldn't reach the local Ollama model (127.0.0.1:11434 not responding). Start Ollama, or pick a Gateway model in the selector.";

let sandbox: Sandbox;
let server: RunningServer;
let ollama: FakeOllama;
let browser: Browser;
let page: Page;
let loadOrder: Note[];

const chat = () => page.getByTestId("view-chat");
const answers = () => chat().getByTestId("chat-answer");
const lastAnswer = () => answers().last();

async function until(what: string, probe: () => Promise<boolean>, timeoutMs = 10_000) {
  await waitFor(what, async () => (await probe()) || undefined, timeoutMs, 50);
}

async function openChat() {
  await page.getByTestId("sidebar").getByRole("button", { name: "Chat" }).click();
  await chat().waitFor();
}

async function ask(question: string) {
  const input = chat().getByLabel("Question");
  await until("the question box to be enabled", () => input.isEnabled());
  await input.fill(question);
  await input.press("Enter");
}

beforeAll(async () => {
  ollama = await startFakeOllama({ models: ["qwen3:8b", "nomic-embed-text"] });
  sandbox = makeSandbox();
  server = await startServer({ sandbox });
  loadOrder = (await server.invoke("load_vault", { vaultPath: server.vaultPath })).value as Note[];
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(server.url);
  await page.getByTestId("sidebar").waitFor();
  // A new user puts the welcome card away first; it sits over the corner of the input bar.
  const dismiss = page.locator("[data-amp-welcome]").getByRole("button", { name: "Dismiss" });
  await dismiss.click();
  await dismiss.waitFor({ state: "detached" });
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
  await ollama?.close();
  sandbox?.remove();
});

describe("the assistant on a local model", () => {
  it("answers a suggested question as it streams, with a citation that opens the note", async () => {
    await openChat();
    const picker = chat().getByTestId("chat-model");
    await until("the local model to be chosen", async () => (await picker.inputValue()) === "local:qwen3:8b");
    expect(await picker.locator("option").allTextContents()).toEqual([
      "Local · qwen3:8b",
      "Claude Sonnet 4.6",
      "Claude Opus 4.8",
      "Gemini 2.5 Flash",
    ]);
    expect(await chat().getByTestId("chat-key-strip").count()).toBe(0);
    saveScreenshot("assistant-empty", await page.screenshot());

    // The model answers slowly enough to watch the text grow.
    const question = "What are our Q3 2026 rocks?";
    const hit = searchNotes(indexNotes(loadOrder), questionQuery(question))[0].note;
    ollama.respond = (req, i) => {
      const last = req.messages[req.messages.length - 1];
      if (last.role !== "tool") {
        return streamReply(["Let me look that up. "], {
          toolCalls: [{ function: { name: "search_notes", arguments: { query: questionQuery(question) } } }],
        });
      }
      const path = JSON.parse(last.content).results[0].path as string;
      return streamReply(["Our rocks ", "for the quarter ", "are listed in ", `[[${path}]].`], { size: 16, delayMs: 30 });
    };
    await chat().getByRole("button", { name: question }).click();
    const seen = new Set<string>();
    await until(
      "the answer to finish",
      async () => {
        const text = ((await lastAnswer().textContent()) ?? "").trim();
        if (text) seen.add(text);
        return (await chat().getByRole("button", { name: "Send" }).count()) === 1;
      },
      20_000,
    );
    expect(seen.size).toBeGreaterThan(2);
    const label = citationLabel(hit.rel_path);
    expect(((await lastAnswer().textContent()) ?? "").trim()).toBe(
      `Let me look that up. Our rocks for the quarter are listed in ${label}.`,
    );
    // The model saw the tools' results from the real vault and the page's own origin.
    expect(ollama.requests).toHaveLength(2);
    expect(ollama.requests[0].origin).toBe(server.origin);
    expect(ollama.requests[0].body.messages[0].content).toContain(`You have access to all ${loadOrder.length} notes`);
    saveScreenshot("assistant-answer", await page.screenshot());

    await lastAnswer().getByRole("button", { name: label }).click();
    await until("the cited note", async () => {
      const h1 = page.getByTestId("main-area").locator("h1").first();
      return (await h1.count()) > 0 && ((await h1.textContent()) ?? "").trim() === noteTitle(hit);
    });
  });

  it("Stop keeps the text that arrived, without an error", async () => {
    ollama.respond = () => streamReply(["The first part of a long answer"], { hold: true });
    await openChat();
    await ask("Tell me everything.");
    await until("the partial answer", async () => ((await lastAnswer().textContent()) ?? "").includes("first part"));
    await chat().getByRole("button", { name: "Stop" }).click();
    await chat().getByRole("button", { name: "Send" }).waitFor();
    expect(((await lastAnswer().textContent()) ?? "").trim()).toBe("The first part of a long answer");
    expect(await chat().getByTestId("chat-error").count()).toBe(0);
    await until("the server to see the request dropped", async () => ollama.abandoned >= 1);
  });

  it("renders a hostile answer inert", async () => {
    ollama.respond = () =>
      streamReply([
        "<script>window.__pwned = 1</script><img src=x onerror=\"window.__pwned = 2\">\n\n",
        "[click me](javascript:window.__pwned=3) and [the site](https://example.com/)\n",
      ]);
    await ask("Anything odd?");
    await until("the hostile answer", async () => ((await lastAnswer().textContent()) ?? "").includes("click me"));
    const answer = lastAnswer();
    expect(await answer.locator("script, img").count()).toBe(0);
    expect(await answer.textContent()).toContain("<script>window.__pwned = 1</script>");
    const bad = answer.getByText("click me");
    expect((await bad.getAttribute("href")) ?? "").toBe("");
    await bad.click();
    const good = answer.getByText("the site");
    expect(await good.getAttribute("href")).toBe("https://example.com/");
    expect(await good.getAttribute("target")).toBe("_blank");
    expect(await page.evaluate(() => (window as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(page.url().startsWith(server.origin)).toBe(true);
  });

  it("shows the local-server failure once the server has stopped", async () => {
    await ollama.close();
    await ask("Are you there?");
    await until("the failure text", async () => (await chat().getByTestId("chat-error").count()) === 1);
    expect(((await chat().getByTestId("chat-error").textContent()) ?? "").trim()).toBe(OLLAMA_FAILURE);
    expect(((await lastAnswer().locator("em").textContent()) ?? "").trim()).toBe("⚠️ " + OLLAMA_FAILURE);
    saveScreenshot("assistant-local-failure", await page.screenshot());
  });
});
