import { describe, expect, it, vi } from "vitest";
import { GATEWAY_ROUTE, makeGatewayFetch } from "./gateway_fetch";

const URL_ = "https://ai-gateway.vercel.sh/v3/ai/language-model";

function forwarded(status: number, body: string, headers: Record<string, string> = {}): Response {
  return new Response(body, { status, headers: { "X-Gateway-Forwarded": "1", ...headers } });
}

function sent(fetchMock: ReturnType<typeof vi.fn>) {
  const [path, init] = fetchMock.mock.calls[0] as [string, RequestInit];
  const headers = init.headers as Record<string, string>;
  return { path, init, headers, envelope: JSON.parse(decodeURIComponent(headers["X-Gateway-Request"])) };
}

describe("gatewayFetch", () => {
  it("wraps the provider's request in the envelope and returns the gateway's answer as it is", async () => {
    const answer = forwarded(200, "data: {}\n\n", { "Content-Type": "text/event-stream" });
    const fetchMock = vi.fn(async () => answer);
    const gatewayFetch = makeGatewayFetch({ fetch: fetchMock, token: () => "c0ffee", desktop: () => false });
    const controller = new AbortController();

    const response = await gatewayFetch(URL_, {
      method: "POST",
      headers: { Authorization: "Bearer vck_key", "ai-language-model-id": "anthropic/claude-sonnet-4.6" },
      body: '{"prompt":"ünïcode"}',
      signal: controller.signal,
    });

    expect(response).toBe(answer);
    const { path, init, headers, envelope } = sent(fetchMock);
    expect(path).toBe(GATEWAY_ROUTE);
    expect(init.method).toBe("POST");
    expect(init.body).toBe('{"prompt":"ünïcode"}');
    expect(init.signal).toBe(controller.signal);
    expect(headers.Authorization).toBe("Bearer c0ffee");
    expect(headers["Content-Type"]).toBe("application/json");
    expect(envelope).toEqual({
      url: URL_,
      method: "POST",
      headers: { authorization: "Bearer vck_key", "ai-language-model-id": "anthropic/claude-sonnet-4.6" },
    });
  });

  it("sends no session token from the desktop window and takes a Request or URL as input", async () => {
    const fetchMock = vi.fn(async () => forwarded(200, "{}"));
    const gatewayFetch = makeGatewayFetch({ fetch: fetchMock, token: () => "c0ffee", desktop: () => true });

    await gatewayFetch(new Request("https://ai-gateway.vercel.sh/v3/ai/config", { headers: { "x-a": "1" } }));
    const first = sent(fetchMock);
    expect(first.headers.Authorization).toBeUndefined();
    expect(first.envelope).toEqual({ url: "https://ai-gateway.vercel.sh/v3/ai/config", method: "GET", headers: { "x-a": "1" } });
    expect(first.init.body).toBeUndefined();

    fetchMock.mockClear();
    await gatewayFetch(new URL("https://ai-gateway.vercel.sh/v1/credits"));
    expect(sent(fetchMock).envelope.url).toBe("https://ai-gateway.vercel.sh/v1/credits");
  });

  it("keeps the gateway's error answers for the provider to read", async () => {
    const body = '{"error":{"message":"Invalid API key","type":"authentication_error"}}';
    const gatewayFetch = makeGatewayFetch({ fetch: async () => forwarded(401, body), desktop: () => true });
    const response = await gatewayFetch(URL_, { method: "POST", body: "{}" });
    expect(response.status).toBe(401);
    expect(await response.text()).toBe(body);
  });

  it("fails like a network failure when the backend answers itself", async () => {
    const cases: Array<[Response, string]> = [
      [
        new Response('{"ok":false,"error":"cannot reach the AI gateway: Could not resolve host"}', { status: 502 }),
        "Failed to fetch: cannot reach the AI gateway: Could not resolve host",
      ],
      [new Response('{"ok":false,"error":"wrong token"}', { status: 403 }), "Failed to fetch: wrong token"],
      [new Response("not json", { status: 500 }), "Failed to fetch: HTTP 500"],
    ];
    for (const [answer, message] of cases) {
      const gatewayFetch = makeGatewayFetch({ fetch: async () => answer, desktop: () => true });
      const failure = await gatewayFetch(URL_, { method: "POST", body: "{}" }).catch((e: unknown) => e);
      expect(failure).toBeInstanceOf(TypeError);
      expect((failure as Error).message).toBe(message);
    }
  });
});
