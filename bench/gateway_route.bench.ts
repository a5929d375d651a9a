// Time to the first streamed token through the backend's gateway route, against a
// direct request to the same gateway in the same run. The gateway is the loopback fake
// (e2e/fakes/fake_gateway.ts); the app runs in browser mode with the test setting
// pointing its route at the fake.
//   direct:        the gateway provider in Node → the fake
//   route (Node):  the provider with the page's gatewayFetch (fetch aimed at the app) →
//                  the app's /api/gateway → the fake
//   route (page):  the same provider and gatewayFetch inside the app's page in Chromium
// Each is measured with the fake answering at once (the route's whole cost shows) and
// with a first-token delay like a fast model's, runs interleaved.
import { createGateway } from "@ai-sdk/gateway";
import { streamText } from "ai";
import { describe, expect, it } from "vitest";
import { gatewayProbeScript } from "../e2e/fakes/bundle";
import { FAKE_GATEWAY_KEY, startFakeGateway } from "../e2e/fakes/fake_gateway";
import type { ProbeResult } from "../e2e/fakes/gateway_probe";
import { launchChromium } from "../e2e/lib/chromium";
import { startServer } from "../e2e/lib/server";
import { makeGatewayFetch } from "../ui/bridge/gateway_fetch";

const MODEL = "anthropic/claude-sonnet-4.6";
const RUNS = Number(process.env.BENCH_RUNS ?? 15);

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}
const ms = (x: number) => `${x.toFixed(1)} ms`;

async function firstToken(provider: ReturnType<typeof createGateway>): Promise<number> {
  const start = performance.now();
  const result = streamText({ model: provider(MODEL), prompt: "What is our vision?", maxRetries: 0 });
  let first = -1;
  for await (const piece of result.textStream) {
    if (first < 0 && piece) first = performance.now() - start;
  }
  return first;
}

describe("gateway route", () => {
  it("time to first token: route against direct", async () => {
    const gateway = await startFakeGateway();
    const server = await startServer({ vault: false, env: { ORVO_TEST_GATEWAY_ORIGIN: gateway.origin } });
    const browser = await launchChromium();
    try {
      const page = await browser.newPage();
      await page.goto(server.url);
      await page.evaluate(await gatewayProbeScript());

      const direct = createGateway({ apiKey: FAKE_GATEWAY_KEY, baseURL: `${gateway.origin}/v3/ai` });
      const routed = createGateway({
        apiKey: FAKE_GATEWAY_KEY,
        fetch: makeGatewayFetch({
          fetch: (path, init) => fetch(`${server.origin}${String(path)}`, init),
          token: () => server.token,
          desktop: () => false,
        }),
      });
      const inPage = async () => {
        const r: ProbeResult = await page.evaluate(
          ([key, model]) => (window as any).__gatewayProbe.ask(key, model, "What is our vision?"),
          [FAKE_GATEWAY_KEY, MODEL],
        );
        if (r.error) throw new Error(r.error);
        return r.times[0];
      };

      for (const delay of [0, 300]) {
        gateway.setFirstPartDelay(delay);
        // Warm-up: connections, the page's first import of the client library.
        await firstToken(direct);
        await firstToken(routed);
        await inPage();
        const d: number[] = [];
        const r: number[] = [];
        const p: number[] = [];
        for (let i = 0; i < RUNS; i++) {
          d.push(await firstToken(direct));
          r.push(await firstToken(routed));
          p.push(await inPage());
        }
        const base = median(d);
        console.log(
          `first token, gateway answering after ${delay} ms (median of ${RUNS}):\n` +
            `  direct        ${ms(base)}\n` +
            `  route (Node)  ${ms(median(r))}  ratio ${(median(r) / base).toFixed(2)}×  (+${ms(median(r) - base)})\n` +
            `  route (page)  ${ms(median(p))}  ratio ${(median(p) / base).toFixed(2)}×  (+${ms(median(p) - base)})`,
        );
        expect(d.every((x) => x > 0) && r.every((x) => x > 0) && p.every((x) => x > 0)).toBe(true);
      }
    } finally {
      await browser.close();
      await server.stop();
      await gateway.close();
    }
  });
});
