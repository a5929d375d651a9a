// The assistant as a new user meets it, in a real browser against browser mode, with the
// fake local model server on its usual port: the local model is the effective choice, a
// suggested question is answered as it streams with a citation that opens the note; Stop
// keeps the text so far; a hostile answer renders inert; with the server gone the first
// failure text shows. Then with the fake AI gateway behind the backend's gateway route
// (the test setting ORVO_TEST_GATEWAY_ORIGIN): a rejected key shows the key text, a saved
// key answers; and the same question in the desktop window reaches the gateway too.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { By } from "selenium-webdriver";
import { indexNotes, noteTitle } from "../ui/notes/note_index";
import { searchNotes } from "../ui/notes/search";
import type { Note } from "../ui/bridge/types";
import { citationLabel } from "../ui/assistant/citations";
import { questionQuery, startFakeOllama, streamReply, type FakeOllama } from "./fakes/fake_ollama";
import {
  FAKE_GATEWAY_KEY,
  startFakeGateway,
  textAnswer,
  toolCallAnswer,
  toolResults,
  type FakeGateway,
  type GatewayCall,
} from "./fakes/fake_gateway";
import { openDesktop, type RunningDesktop } from "./lib/desktop";
import { launchChromium } from "./lib/chromium";
import { makeSandbox, type Sandbox } from "./lib/sandbox";
import { saveScreenshot } from "./lib/screenshots";
import { startServer, type RunningServer } from "./lib/server";
import { waitFor } from "./lib/wait";

// WebDriver's code for the Enter key.
const ENTER_KEY = "\uE007";
const KEY_FAILURE = "AI Gateway key is missing or invalid. Set your AI Gateway key in the chat settings.";
const OLLAMA_FAILURE =
  "Couldn't reach the local Ollama model (127.0.0.1:11434 not responding). Start Ollama, or pick a Gateway model in the selector.";

let sandbox: Sandbox;
let server: RunningServer;
let ollama: FakeOllama;
let gateway: FakeGateway;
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
  gateway = await startFakeGateway();
  sandbox = makeSandbox();
  server = await startServer({ sandbox, env: { ORVO_TEST_GATEWAY_ORIGIN: gateway.origin } });
  // The keyring is shared by the suites of one run: start without a stored key.
  await server.invoke("delete_gateway_key");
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
  await gateway?.close();
  sandbox?.remove();
});

// A model that searches the vault once, then answers citing the first hit.
function citingGateway(call: GatewayCall) {
  const results = toolResults(call);
  if (results.length === 0) return { parts: toolCallAnswer("search_notes", { query: "vision" }, "Searching. ") };
  const output = results[0].output as { value: { results: { path: string }[] } };
  return { parts: textAnswer(`Our vision is written down in [[${output.value.results[0].path}]].`, 4, call.modelId) };
}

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

describe("the assistant on a gateway model", () => {
  it("shows the key text for a rejected key, and answers through the backend with a saved one", async () => {
    gateway.setResponder(citingGateway);
    await openChat();
    await chat().getByTestId("chat-model").selectOption("claude-sonnet-4-6");
    const strip = chat().getByTestId("chat-key-strip");
    await strip.waitFor();
    expect(await chat().getByLabel("Question").isDisabled()).toBe(true);
    expect(await chat().getByLabel("Question").getAttribute("placeholder")).toBe("Add your AI Gateway key to start");

    await strip.getByLabel("AI Gateway key").fill("vck_not_a_valid_key");
    await strip.getByRole("button", { name: "Save" }).click();
    await strip.waitFor({ state: "detached" });
    await ask("What is our vision?");
    await until("the key failure", async () => (await chat().getByTestId("chat-error").count()) === 1);
    expect(((await chat().getByTestId("chat-error").textContent()) ?? "").trim()).toBe(KEY_FAILURE);
    expect(((await lastAnswer().locator("em").textContent()) ?? "").trim()).toBe("⚠️ " + KEY_FAILURE);
    // The fake gateway refused it before taking the call.
    expect(gateway.calls).toHaveLength(0);

    await chat().getByRole("button", { name: "AI Gateway key" }).click();
    await strip.getByLabel("AI Gateway key").fill(`  ${FAKE_GATEWAY_KEY}  `);
    await strip.getByRole("button", { name: "Save" }).click();
    await strip.waitFor({ state: "detached" });
    expect((await server.invoke("get_gateway_key")).value).toBe(FAKE_GATEWAY_KEY);
    const before = gateway.calls.length;
    await ask("What is our vision?");
    await until("the answer", async () => (await chat().getByRole("button", { name: "Send" }).count()) === 1, 20_000);
    expect(await chat().getByTestId("chat-error").count()).toBe(0);
    const calls = gateway.calls.slice(before);
    expect(calls.map((c) => [c.modelId, c.headers.authorization])).toEqual([
      ["anthropic/claude-sonnet-4.6", `Bearer ${FAKE_GATEWAY_KEY}`],
      ["anthropic/claude-sonnet-4.6", `Bearer ${FAKE_GATEWAY_KEY}`],
    ]);
    const cited = (toolResults(calls[1])[0].output as { value: { results: { path: string }[] } }).value.results[0].path;
    const label = citationLabel(cited);
    expect(((await lastAnswer().textContent()) ?? "").trim()).toBe(`Searching. Our vision is written down in ${label}.`);
    saveScreenshot("assistant-gateway-answer", await page.screenshot());

    // The panel opened again starts from the stored key and the stored model.
    await lastAnswer().getByRole("button", { name: label }).click();
    await openChat();
    expect(await chat().getByTestId("chat-model").inputValue()).toBe("claude-sonnet-4-6");
    await chat().getByRole("button", { name: "AI Gateway key" }).click();
    expect(await strip.getByLabel("AI Gateway key").inputValue()).toBe(FAKE_GATEWAY_KEY);
  });
});

describe("the assistant in the desktop window", () => {
  let app: RunningDesktop;

  beforeAll(async () => {
    app = await openDesktop({ env: { ORVO_TEST_GATEWAY_ORIGIN: gateway.origin } });
    await app.invoke("delete_gateway_key");
  });
  afterAll(async () => {
    await app?.close();
  });

  it("asks the gateway through the backend route", async () => {
    const { driver } = app;
    gateway.setResponder(citingGateway);
    const before = gateway.calls.length;
    const present = (selector: string) =>
      driver.executeScript<boolean>("return document.querySelector(arguments[0]) !== null", selector);
    await waitFor("the sidebar", async () => (await present('[data-tour-id="nav-chat"]')) || undefined, 15_000, 100);
    await driver.findElement(By.css('[data-tour-id="nav-chat"]')).click();
    await waitFor("the key strip", async () => (await present('[data-testid="chat-key-input"]')) || undefined, 15_000, 100);
    await driver.findElement(By.css('[data-testid="chat-key-input"]')).sendKeys(FAKE_GATEWAY_KEY);
    await waitFor("the question box", async () => (await present('[data-testid="chat-input"]:enabled')) || undefined, 5_000, 50);
    await driver.findElement(By.css('[data-testid="chat-input"]')).sendKeys("What is our vision?", ENTER_KEY);
    const lastAnswerText = () =>
      driver.executeScript<string>(
        "const all = document.querySelectorAll('[data-testid=\"chat-answer\"]'); return all.length ? all[all.length - 1].textContent : ''",
      );
    await waitFor(
      "the answer in the window",
      async () => (await lastAnswerText()).includes("Our vision is written down in") || undefined,
      20_000,
      100,
    );
    expect(gateway.calls.slice(before).map((c) => c.headers.authorization)).toEqual([
      `Bearer ${FAKE_GATEWAY_KEY}`,
      `Bearer ${FAKE_GATEWAY_KEY}`,
    ]);
    expect(await present('[data-testid="chat-error"]')).toBe(false);
    saveScreenshot("assistant-desktop-answer", Buffer.from(await driver.takeScreenshot(), "base64"));
  });
});
