// The AI gateway route: the page's gateway provider, given `gatewayFetch`, reaches the
// gateway through the backend in both front doors, and the answer streams back piece
// by piece. The gateway is the loopback fake (e2e/fakes/fake_gateway.ts), reached
// through the test setting ORVO_TEST_GATEWAY_ORIGIN.
import { createGateway } from "@ai-sdk/gateway";
import { stepCountIs, streamText, tool } from "ai";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { z } from "zod";
import { gatewayProbeScript } from "./fakes/bundle";
import { FAKE_GATEWAY_KEY, startFakeGateway, textAnswer, toolCallAnswer, toolResults, type FakeGateway } from "./fakes/fake_gateway";
import type { ProbeResult } from "./fakes/gateway_probe";
import { launchChromium } from "./lib/chromium";
import { openDesktop, type RunningDesktop } from "./lib/desktop";
import { makeSandbox } from "./lib/sandbox";
import { startServer, type RunningServer } from "./lib/server";
import { waitFor } from "./lib/wait";

const MODEL = "anthropic/claude-sonnet-4.6";
const PIECES = ["One ", "piece ", "at ", "a ", "time."];
const PART_GAP_MS = 300;

let gateway: FakeGateway;

beforeAll(async () => {
  gateway = await startFakeGateway();
});
afterAll(async () => {
  await gateway?.close();
});

// The answer's pieces each arrive as their own event, PART_GAP_MS apart.
function slowAnswer() {
  gateway.setResponder(() => ({
    parts: [
      ...textAnswer("", 1).slice(0, 3),
      ...PIECES.map((delta) => ({ type: "text-delta", id: "t", delta })),
      { type: "text-end", id: "t" },
      { type: "finish", finishReason: { unified: "stop", raw: "stop" }, usage: textAnswer("x").at(-1)!.usage },
    ].map((p) => (p.type === "text-start" ? { ...p, id: "t" } : p)),
  }));
  gateway.setPartDelay(PART_GAP_MS);
}

function plainAnswer() {
  gateway.setResponder((call) => ({ parts: textAnswer(`Answer to: ${lastText(call.body.prompt)}`, 3) }));
  gateway.setPartDelay(0);
}

function lastText(prompt: unknown): string {
  const messages = (prompt as Array<{ role: string; content: Array<{ type: string; text?: string }> }>) ?? [];
  const user = messages.filter((m) => m.role === "user").at(-1);
  return user?.content.map((p) => p.text ?? "").join("") ?? "";
}

// The answer reached the page while the gateway was still sending it: its first piece
// arrived before the gateway wrote its last part, and it came in several pieces.
function expectIncremental(r: ProbeResult) {
  expect(r.error).toBeNull();
  const sent = gateway.calls.at(-1)!.sentAt;
  expect(r.at.length).toBeGreaterThanOrEqual(2);
  expect(r.at[0]).toBeLessThan(sent[sent.length - 1]);
}

describe("the fake gateway", () => {
  it("speaks the gateway provider's protocol: text, tool calls and a rejected key", async () => {
    plainAnswer();
    const direct = createGateway({ apiKey: FAKE_GATEWAY_KEY, baseURL: `${gateway.origin}/v3/ai` });
    const answer = streamText({ model: direct(MODEL), prompt: "What is our vision?", maxRetries: 0 });
    expect(await answer.text).toBe("Answer to: What is our vision?");
    const call = gateway.calls.at(-1)!;
    expect(call.modelId).toBe(MODEL);
    expect(call.streaming).toBe(true);
    expect(call.headers.authorization).toBe(`Bearer ${FAKE_GATEWAY_KEY}`);

    gateway.setResponder((c) =>
      toolResults(c).length === 0
        ? { parts: toolCallAnswer("search_notes", { query: "vision" }, "Looking. ") }
        : { parts: textAnswer(`Found ${JSON.stringify(toolResults(c)[0].output)}`, 2) },
    );
    const withTool = streamText({
      model: direct(MODEL),
      prompt: "Search",
      maxRetries: 0,
      stopWhen: stepCountIs(10),
      tools: {
        search_notes: tool({
          description: "Search",
          inputSchema: z.object({ query: z.string() }),
          execute: async ({ query }) => [{ rel_path: `${query}.md` }],
        }),
      },
    });
    expect(await withTool.text).toBe('Found {"type":"json","value":[{"rel_path":"vision.md"}]}');

    // A rejected key: the provider turns the 401 into its authentication error.
    let failure: Error | undefined;
    const rejected = streamText({
      model: createGateway({ apiKey: "wrong-key", baseURL: `${gateway.origin}/v3/ai` })(MODEL),
      prompt: "Hello",
      maxRetries: 0,
      onError: ({ error }) => {
        failure = error as Error;
      },
    });
    await rejected.consumeStream();
    expect(failure?.name).toBe("GatewayAuthenticationError");
  });
});

describe("browser mode", () => {
  let server: RunningServer;
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    server = await startServer({ env: { ORVO_TEST_GATEWAY_ORIGIN: gateway.origin } });
    browser = await launchChromium();
    page = await browser.newPage();
    await page.goto(server.url);
    await page.evaluate(await gatewayProbeScript());
    // One answer first, so that the timed ones do not wait for the page's first use of the code.
    plainAnswer();
    await page.evaluate(([key, model]) => (window as any).__gatewayProbe.ask(key, model, "Warm up"), [FAKE_GATEWAY_KEY, MODEL]);
  });
  afterAll(async () => {
    await browser?.close();
    await server?.stop();
  });

  it("streams the gateway's answer to the page piece by piece", async () => {
    slowAnswer();
    const raw = await page.evaluate(([key, model]) => (window as any).__gatewayProbe.read(key, model), [FAKE_GATEWAY_KEY, MODEL]);
    expectIncremental(raw);
    for (const piece of PIECES) expect(raw.text).toContain(JSON.stringify(piece));

    const asked: ProbeResult = await page.evaluate(
      ([key, model]) => (window as any).__gatewayProbe.ask(key, model, "Stream please"),
      [FAKE_GATEWAY_KEY, MODEL],
    );
    expectIncremental(asked);
    expect(asked.text).toBe(PIECES.join(""));
    // What reached the gateway: the key, and nothing of the app's own session.
    const call = gateway.calls.at(-1)!;
    expect(call.headers.authorization).toBe(`Bearer ${FAKE_GATEWAY_KEY}`);
    expect(JSON.stringify(call.headers)).not.toContain(server.token);
    expect(call.headers.origin).toBeUndefined();
    expect(call.headers.cookie).toBeUndefined();
  });

  it("passes the gateway's rejection of a key on to the provider", async () => {
    plainAnswer();
    const raw: ProbeResult = await page.evaluate(([model]) => (window as any).__gatewayProbe.read("not-a-valid-key", model), [MODEL]);
    expect(raw.error).toBe("HTTP 401");
    expect(JSON.parse(raw.text)).toEqual({ error: { message: "Invalid API key", type: "authentication_error" } });
    // The provider fails the answer. (Which error the page then sees is the client
    // library's business: it replaces the gateway's authentication error with its own.)
    const r: ProbeResult = await page.evaluate(([model]) => (window as any).__gatewayProbe.ask("not-a-valid-key", model, "Hi"), [MODEL]);
    expect(r.text).toBe("");
    expect(r.error).toBeTruthy();
    expect(r.error).not.toContain("not-a-valid-key");
  });

  it("stops the gateway's stream when the page aborts", async () => {
    slowAnswer();
    const before = gateway.cutShort();
    const r: ProbeResult = await page.evaluate(([key, model]) => (window as any).__gatewayProbe.read(key, model, 1), [FAKE_GATEWAY_KEY, MODEL]);
    expect(r.times.length).toBe(1);
    await waitFor("the fake gateway to see the request end", () => gateway.cutShort() > before, 5_000);
  });

  it("refuses other destinations and calls without the session token", async () => {
    const envelope = (url: string) =>
      encodeURIComponent(JSON.stringify({ url, method: "POST", headers: { authorization: `Bearer ${FAKE_GATEWAY_KEY}` } }));
    const auth = { Authorization: `Bearer ${server.token}`, "Content-Type": "application/json" };
    const foreign = await server.raw("POST", "/api/gateway", { ...auth, "X-Gateway-Request": envelope("https://example.com/v1") }, "{}");
    expect(foreign.status).toBe(502);
    expect(foreign.headers["x-gateway-forwarded"]).toBeUndefined();
    expect(JSON.parse(foreign.body)).toEqual({
      ok: false,
      error: "the AI gateway request was refused: only https://ai-gateway.vercel.sh is reachable",
    });
    expect(foreign.body).not.toContain(FAKE_GATEWAY_KEY);

    const calls = gateway.calls.length;
    const anonymous = await server.raw(
      "POST",
      "/api/gateway",
      { "Content-Type": "application/json", "X-Gateway-Request": envelope("https://ai-gateway.vercel.sh/v3/ai/language-model") },
      "{}",
    );
    expect(anonymous.status).toBe(401);
    expect(gateway.calls.length).toBe(calls);

    // In the page, a refusal fails the way a network failure does.
    const refused = await page.evaluate(() => (window as any).__gatewayProbe.send("https://example.com/v3/ai/language-model"));
    expect(refused).toBe("TypeError: Failed to fetch: the AI gateway request was refused: only https://ai-gateway.vercel.sh is reachable");
  });
});

describe("the desktop window", () => {
  let app: RunningDesktop;
  const sandbox = makeSandbox();

  beforeAll(async () => {
    app = await openDesktop({ sandbox, env: { ORVO_TEST_GATEWAY_ORIGIN: gateway.origin } });
    await waitFor("the page to load", async () => (await app.driver.executeScript<string>("return document.readyState")) === "complete");
    await app.driver.executeScript(await gatewayProbeScript());
    plainAnswer();
    await probe("ask", FAKE_GATEWAY_KEY, MODEL, "Warm up");
  });
  afterAll(async () => {
    await app?.close();
    // The window's process may still be writing its caches as it ends.
    await waitFor("the sandbox to be removed", () => {
      try {
        sandbox.remove();
        return true;
      } catch {
        return false;
      }
    });
  });

  const probe = <T = ProbeResult>(method: "ask" | "read" | "send", ...args: unknown[]) =>
    app.driver.executeAsyncScript<T>(
      `const done = arguments[arguments.length - 1];
       const [method, args] = [arguments[0], arguments[1]];
       window.__gatewayProbe[method](...args).then(done, (e) => done({ text: "", times: [], at: [], error: String(e) }));`,
      method,
      args,
    );

  it("streams the gateway's answer through the app scheme piece by piece", async () => {
    slowAnswer();
    const raw = await probe("read", FAKE_GATEWAY_KEY, MODEL);
    expectIncremental(raw);
    const asked = await probe("ask", FAKE_GATEWAY_KEY, MODEL, "Stream please");
    expectIncremental(asked);
    expect(asked.text).toBe(PIECES.join(""));
    expect(gateway.calls.at(-1)!.headers.authorization).toBe(`Bearer ${FAKE_GATEWAY_KEY}`);
  });

  it("passes the gateway's rejection of a key on, and stops the stream on abort", async () => {
    plainAnswer();
    const raw = await probe("read", "not-a-valid-key", MODEL);
    expect(raw.error).toBe("HTTP 401");
    expect(JSON.parse(raw.text)).toEqual({ error: { message: "Invalid API key", type: "authentication_error" } });
    const r = await probe("ask", "not-a-valid-key", MODEL, "Hi");
    expect(r.text).toBe("");
    expect(r.error).toBeTruthy();

    slowAnswer();
    const before = gateway.cutShort();
    const cut = await probe("read", FAKE_GATEWAY_KEY, MODEL, 1);
    expect(cut.times.length).toBe(1);
    await waitFor("the fake gateway to see the request end", () => gateway.cutShort() > before, 5_000);

    // Another destination is refused, and the page sees a failed fetch.
    const calls = gateway.calls.length;
    expect(await probe<string>("send", "https://example.com/v3/ai/language-model")).toBe(
      "TypeError: Failed to fetch: the AI gateway request was refused: only https://ai-gateway.vercel.sh is reachable",
    );
    expect(gateway.calls.length).toBe(calls);
  });
});
