// Runs inside the app's page (browser mode or the desktop window), bundled by
// `gatewayProbeScript()`: the gateway provider with the page's `gatewayFetch`, as the
// assistant uses it, and a raw read of one streamed answer through the same route.
// Each result carries the arrival times of the pieces, in ms after the start.
import { createGateway } from "@ai-sdk/gateway";
import { streamText } from "ai";
import { gatewayFetch } from "../../ui/bridge/gateway_fetch";

export interface ProbeResult {
  text: string;
  times: number[];
  /** The same arrivals as Date.now() values, to compare with the fake gateway's clock. */
  at: number[];
  error: string | null;
}

const describe = (e: unknown) => (e instanceof Error ? `${e.name}: ${e.message}` : String(e));

async function ask(apiKey: string, model: string, question: string): Promise<ProbeResult> {
  const start = performance.now();
  const gateway = createGateway({ apiKey, fetch: gatewayFetch });
  const times: number[] = [];
  const at: number[] = [];
  let text = "";
  let error: string | null = null;
  const result = streamText({
    model: gateway(model),
    prompt: question,
    maxRetries: 0,
    onError: ({ error: e }) => {
      error = describe(e);
    },
  });
  try {
    for await (const piece of result.textStream) {
      times.push(performance.now() - start);
      at.push(Date.now());
      text += piece;
    }
  } catch (e) {
    error = describe(e);
  }
  return { text, times, at, error };
}

// The raw body of one streamed answer, read chunk by chunk as the page receives it.
async function read(apiKey: string, model: string, abortAfterChunks = 0): Promise<ProbeResult> {
  const start = performance.now();
  const controller = new AbortController();
  const times: number[] = [];
  const at: number[] = [];
  let text = "";
  try {
    const response = await gatewayFetch("https://ai-gateway.vercel.sh/v3/ai/language-model", {
      method: "POST",
      headers: {
        Authorization: `Bearer ${apiKey}`,
        "Content-Type": "application/json",
        "ai-gateway-protocol-version": "0.0.1",
        "ai-gateway-auth-method": "api-key",
        "ai-language-model-specification-version": "3",
        "ai-language-model-id": model,
        "ai-language-model-streaming": "true",
      },
      body: JSON.stringify({ prompt: [{ role: "user", content: [{ type: "text", text: "stream please" }] }] }),
      signal: controller.signal,
    });
    const reader = response.body!.getReader();
    const decoder = new TextDecoder();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      times.push(performance.now() - start);
      at.push(Date.now());
      text += decoder.decode(value, { stream: true });
      if (abortAfterChunks && times.length >= abortAfterChunks) {
        controller.abort();
        break;
      }
    }
    return { text, times, at, error: response.ok ? null : `HTTP ${response.status}` };
  } catch (e) {
    return { text, times, at, error: describe(e) };
  }
}

// One request to `url` through the route: its status, or the failure as "Name: message".
async function send(url: string): Promise<string | number> {
  try {
    const response = await gatewayFetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
    return response.status;
  } catch (e) {
    return e instanceof Error ? `${e.name}: ${e.message}` : String(e);
  }
}

(globalThis as Record<string, unknown>).__gatewayProbe = { ask, read, send };
