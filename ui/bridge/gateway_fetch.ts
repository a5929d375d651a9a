// The `fetch` handed to the AI gateway provider. The page cannot count on the gateway
// answering cross-origin requests from the app's origins (app:// in the desktop window,
// the loopback server in browser mode), so every request of the provider goes to the
// backend, which sends it on to the gateway's own HTTPS host and streams the answer
// back chunk by chunk:
//
//   POST /api/gateway   (app://main/api/gateway in the desktop window)
//   X-Gateway-Request:  encodeURIComponent(JSON {url, method, headers})  — the provider's request
//   body:               the provider's body, unchanged
//
// A forwarded answer is the gateway's own (status, headers, streamed body), marked by the
// backend with X-Gateway-Forwarded. Any other answer (the backend refused the request or
// could not reach the gateway) fails the call the way a failed network request does:
// with a TypeError whose message starts with "Failed to fetch".

import { sessionToken } from "./invoke";

export const GATEWAY_ROUTE = "/api/gateway";
const ENVELOPE_HEADER = "X-Gateway-Request";
const FORWARDED_HEADER = "X-Gateway-Forwarded";

export interface GatewayFetchDeps {
  fetch?: typeof fetch;
  // The browser-mode session token; null in the desktop window, which needs none.
  token?: () => string | null;
  // True in the desktop window.
  desktop?: () => boolean;
}

function isDesktop(): boolean {
  return typeof window !== "undefined" && Boolean(window.webkit?.messageHandlers?.oqInvoke);
}

function requestUrl(input: RequestInfo | URL): string {
  if (typeof input === "string") return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

async function requestBody(input: RequestInfo | URL, init: RequestInit | undefined): Promise<BodyInit | undefined> {
  const body = init?.body ?? undefined;
  if (body !== undefined && body !== null) {
    return typeof body === "string" ? body : await new Response(body).arrayBuffer();
  }
  if (input instanceof Request && input.body) return await input.arrayBuffer();
  return undefined;
}

function failureText(text: string, status: number): string {
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === "object" && "error" in parsed && typeof parsed.error === "string") {
      return parsed.error;
    }
  } catch {
    // not the backend's envelope
  }
  return `HTTP ${status}`;
}

export function makeGatewayFetch(deps: GatewayFetchDeps = {}): typeof fetch {
  const inDesktop = deps.desktop ?? isDesktop;
  const getToken = deps.token ?? sessionToken;
  return async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const method = (init?.method ?? (input instanceof Request ? input.method : "GET")).toUpperCase();
    const headers: Record<string, string> = {};
    if (input instanceof Request) input.headers.forEach((value, name) => (headers[name] = value));
    new Headers(init?.headers).forEach((value, name) => (headers[name] = value));
    const envelope = encodeURIComponent(JSON.stringify({ url: requestUrl(input), method, headers }));

    const routeHeaders: Record<string, string> = {
      "Content-Type": "application/json",
      [ENVELOPE_HEADER]: envelope,
    };
    if (!inDesktop()) {
      const token = getToken();
      if (token) routeHeaders.Authorization = `Bearer ${token}`;
    }
    const signal = init?.signal ?? (input instanceof Request ? input.signal : undefined);
    const response = await (deps.fetch ?? fetch)(GATEWAY_ROUTE, {
      method: "POST",
      headers: routeHeaders,
      body: await requestBody(input, init),
      signal,
    });
    if (!response.headers.has(FORWARDED_HEADER)) {
      throw new TypeError(`Failed to fetch: ${failureText(await response.text(), response.status)}`);
    }
    return response;
  };
}

// The provider's fetch for the running page.
export const gatewayFetch: typeof fetch = makeGatewayFetch();
