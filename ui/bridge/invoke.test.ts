import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BridgeError,
  captureSessionToken,
  desktopTransport,
  errorText,
  httpTransport,
  invoke,
  listen,
  noteListRequest,
  openExternal,
  pickFolder,
  SESSION_TOKEN_KEY,
  setTransport,
  shellService,
  type EventSourceLike,
  type MessageHandlers,
} from "./invoke";

function jsonResponse(status: number, body: unknown, statusText = ""): Response {
  return new Response(typeof body === "string" ? body : JSON.stringify(body), { status, statusText });
}

afterEach(() => {
  setTransport(null);
  delete window.webkit;
  vi.restoreAllMocks();
});

describe("browser-mode transport", () => {
  it("posts the arguments as JSON with the session token", async () => {
    const fetchMock = vi.fn(async () => jsonResponse(200, { ok: true, value: [{ name: "a" }] }));
    setTransport(httpTransport({ fetch: fetchMock, token: () => "c0ffee" }));

    await expect(invoke("load_vault", { vaultPath: "/v/acme" })).resolves.toEqual([{ name: "a" }]);

    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("/api/invoke/load_vault");
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({ Authorization: "Bearer c0ffee", "Content-Type": "application/json" });
    expect(JSON.parse(init.body as string)).toEqual({ vaultPath: "/v/acme" });
  });

  it("sends an empty object when a command has no arguments, and no token header without a token", async () => {
    const fetchMock = vi.fn(async () => jsonResponse(200, { ok: true, value: null }));
    setTransport(httpTransport({ fetch: fetchMock, token: () => null }));
    await expect(invoke("get_settings")).resolves.toBeNull();
    const init = (fetchMock.mock.calls[0] as unknown as [string, RequestInit])[1];
    expect(init.body).toBe("{}");
    expect(init.headers).toEqual({ "Content-Type": "application/json" });
  });

  const failures: [string, () => Promise<Response>, string][] = [
    [
      "an error envelope, text unchanged",
      async () => jsonResponse(200, { ok: false, error: "No such file or directory (os error 2)" }),
      "No such file or directory (os error 2)",
    ],
    ["a plain-text refusal", async () => jsonResponse(401, "missing token\n", "Unauthorized"), "HTTP 401: missing token"],
    ["a refusal carrying an envelope", async () => jsonResponse(403, { ok: false, error: "wrong token" }), "HTTP 403: wrong token"],
    ["an empty refusal", async () => jsonResponse(404, "", "Not Found"), "HTTP 404: Not Found"],
    ["a reply that is not JSON", async () => jsonResponse(200, "<html>"), "Malformed reply from the backend"],
    ["a reply without an envelope", async () => jsonResponse(200, [1, 2]), "Malformed reply from the backend"],
    [
      "an unreachable server",
      async () => {
        throw new TypeError("Failed to fetch");
      },
      "Cannot reach the backend: Failed to fetch",
    ],
  ];

  it.each(failures)("rejects on %s", async (_case, respond, text) => {
    setTransport(httpTransport({ fetch: vi.fn(respond), token: () => "t" }));
    const error = await invoke("read_note", { absPath: "/x.md" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BridgeError);
    expect(errorText(error)).toBe(text);
    expect(String(error)).toBe(text);
  });

  it("posts shell services to their own path and never to the command table", async () => {
    const fetchMock = vi.fn(async () => jsonResponse(200, { ok: true, value: null }));
    setTransport(httpTransport({ fetch: fetchMock, token: () => "t" }));
    await openExternal("https://example.com/a?b=c");
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("/api/shell/open_url");
    expect(JSON.parse(init.body as string)).toEqual({ url: "https://example.com/a?b=c" });
  });

  it("reloads the page after a restart once a new process answers", async () => {
    // The old process answers once more after the restart, then is gone for a moment,
    // then the new one answers with another instance id.
    const instances = ["old", "old", null, "new"];
    const paths: string[] = [];
    const fetchMock = vi.fn(async (url: string) => {
      paths.push(url);
      if (url === "/api/shell/restart") return jsonResponse(200, { ok: true, value: null });
      const instance = instances.shift();
      if (instance === null || instance === undefined) throw new TypeError("Failed to fetch");
      return jsonResponse(200, { ok: true, value: { name: "Orvo Quirn", version: "0.1.4", instance } });
    });
    const reload = vi.fn();
    setTransport(httpTransport({ fetch: fetchMock as unknown as typeof fetch, token: () => "t", restartPollMs: 1, reload }));
    await expect(shellService("restart")).resolves.toBeNull();
    await vi.waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(paths).toEqual([
      "/api/shell/app_info",
      "/api/shell/restart",
      "/api/shell/app_info",
      "/api/shell/app_info",
      "/api/shell/app_info",
    ]);
  });

  it("rejects openExternal when the service refuses the URL", async () => {
    const fetchMock = vi.fn(async () => jsonResponse(200, { ok: false, error: "scheme not allowed: file" }));
    setTransport(httpTransport({ fetch: fetchMock, token: () => "t" }));
    await expect(openExternal("file:///etc/passwd")).rejects.toThrow("scheme not allowed: file");
  });

  it("escapes the command name into one path segment", async () => {
    const fetchMock = vi.fn(async () => jsonResponse(404, "", "Not Found"));
    setTransport(httpTransport({ fetch: fetchMock, token: () => "t" }));
    await invoke("../shell/exit").catch(() => {});
    expect((fetchMock.mock.calls[0] as unknown as [string])[0]).toBe("/api/invoke/..%2Fshell%2Fexit");
  });

  it("gives up waiting when the call is aborted", async () => {
    const controller = new AbortController();
    const fetchMock = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) =>
          init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
        ),
    );
    setTransport(httpTransport({ fetch: fetchMock as unknown as typeof fetch, token: () => "t" }));
    const pending = invoke("git_sync", { path: "/v", message: "m", push: true }, { signal: controller.signal });
    controller.abort(new Error("stopped"));
    await expect(pending).rejects.toThrow("stopped");
  });
});

describe("session token", () => {
  beforeEach(() => sessionStorage.clear());

  it("moves the token from the fragment into session storage and clears it from the address", () => {
    window.history.replaceState(null, "", "/app/index.html?lang=en#token=9f86d081");
    captureSessionToken();
    expect(sessionStorage.getItem(SESSION_TOKEN_KEY)).toBe("9f86d081");
    expect(window.location.pathname).toBe("/app/index.html");
    expect(window.location.search).toBe("?lang=en");
    expect(window.location.hash).toBe("");
  });

  it("leaves a fragment without a token alone", () => {
    window.history.replaceState(null, "", "/#section");
    captureSessionToken();
    expect(window.location.hash).toBe("#section");
    expect(sessionStorage.getItem(SESSION_TOKEN_KEY)).toBeNull();
  });

  it("is the token the default browser transport sends", async () => {
    window.history.replaceState(null, "", "/#token=abc123");
    captureSessionToken();
    const fetchMock = vi.fn(async () => jsonResponse(200, { ok: true, value: true }));
    vi.stubGlobal("fetch", fetchMock);
    try {
      await invoke("is_git_repo", { path: "/v" });
      const init = (fetchMock.mock.calls[0] as unknown as [string, RequestInit])[1];
      expect((init.headers as Record<string, string>).Authorization).toBe("Bearer abc123");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("desktop transport", () => {
  function fakeHandlers(invokeReply: (msg: unknown) => Promise<unknown>, shellReply?: (msg: unknown) => Promise<unknown>) {
    const handlers = {
      oqInvoke: { postMessage: vi.fn(invokeReply) },
      oqShell: { postMessage: vi.fn(shellReply ?? (async () => "null")) },
    };
    return handlers;
  }

  it("is chosen when the page has the command message handler", async () => {
    const handlers = fakeHandlers(async () => JSON.stringify({ vaults: [], active: null, sync_mode: null }));
    window.webkit = { messageHandlers: handlers };
    await expect(invoke("get_settings")).resolves.toEqual({ vaults: [], active: null, sync_mode: null });
    expect(handlers.oqInvoke.postMessage).toHaveBeenCalledWith({ cmd: "get_settings", args: {} });
  });

  it("parses the JSON text of a reply, including null", async () => {
    setTransport(desktopTransport(fakeHandlers(async () => "null")));
    await expect(invoke("write_note", { absPath: "/a.md", content: "x" })).resolves.toBeNull();
  });

  it("rejects with the backend's error text unchanged", async () => {
    const handlers = fakeHandlers(async () => {
      throw new Error("Permission denied (os error 13)");
    });
    setTransport(desktopTransport(handlers));
    const error = await invoke("read_note", { absPath: "/a.md" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BridgeError);
    expect(String(error)).toBe("Permission denied (os error 13)");
  });

  const picks: [string, unknown, string | null][] = [
    ["a chosen folder", JSON.stringify("/home/ada/Notes"), "/home/ada/Notes"],
    ["a cancelled dialog", "null", null],
    ["an empty text", JSON.stringify(""), null],
  ];

  it.each(picks)("pickFolder yields %s", async (_case, reply, expected) => {
    const handlers = fakeHandlers(async () => "null", async () => reply);
    setTransport(desktopTransport(handlers));
    await expect(pickFolder("Open vault")).resolves.toBe(expected);
    expect(handlers.oqShell.postMessage).toHaveBeenCalledWith({ service: "pick_folder", args: { title: "Open vault" } });
  });

  it("sends openExternal to the shell's link opener", async () => {
    const handlers = fakeHandlers(async () => "null");
    setTransport(desktopTransport(handlers));
    await openExternal("mailto:team@example.com");
    expect(handlers.oqShell.postMessage).toHaveBeenCalledWith({
      service: "open_url",
      args: { url: "mailto:team@example.com" },
    });
    expect(handlers.oqInvoke.postMessage).not.toHaveBeenCalled();
  });

  it("asks for the note list's token once, and again only after an ask that failed", async () => {
    let fail = true;
    const handlers = fakeHandlers(
      async () => "null",
      async () => {
        if (fail) throw new Error("busy");
        return JSON.stringify("t0k");
      },
    );
    setTransport(desktopTransport(handlers));
    await expect(noteListRequest()).resolves.toBeNull();
    fail = false;
    const want = { url: "app://main/api/notes", listingUrl: "app://main/api/listing", headers: { "X-Oq-Token": "t0k" } };
    await expect(Promise.all([noteListRequest(), noteListRequest()])).resolves.toEqual([want, want]);
    await expect(noteListRequest()).resolves.toEqual(want);
    expect(handlers.oqShell.postMessage).toHaveBeenCalledTimes(2);
    expect(handlers.oqShell.postMessage).toHaveBeenCalledWith({ service: "stream_token", args: {} });
  });

  it("fails clearly when the shell handler is missing", async () => {
    const handlers: MessageHandlers = { oqInvoke: { postMessage: async () => "null" } };
    setTransport(desktopTransport(handlers));
    await expect(openExternal("https://example.com")).rejects.toThrow("The shell bridge is not available");
  });
});

describe("listen", () => {
  it("delivers __oqEmit calls to the handlers of that event until they unsubscribe", async () => {
    setTransport(desktopTransport({ oqInvoke: { postMessage: async () => "null" } }));
    const first = vi.fn();
    const second = vi.fn();
    const unlistenFirst = await listen("vault-changed", first);
    const unlistenSecond = await listen("vault-changed", second);

    window.__oqEmit?.("vault-changed", null);
    window.__oqEmit?.("other-event", 1);
    expect(first.mock.calls).toEqual([[null]]);
    expect(second.mock.calls).toEqual([[null]]);

    unlistenFirst();
    unlistenFirst();
    window.__oqEmit?.("vault-changed", null);
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(2);

    unlistenSecond();
    window.__oqEmit?.("vault-changed", null);
    expect(second).toHaveBeenCalledTimes(2);
  });

  it("keeps the other registration when the same function was registered twice", async () => {
    setTransport(desktopTransport({ oqInvoke: { postMessage: async () => "null" } }));
    const handler = vi.fn();
    const unlistenA = await listen("vault-changed", handler);
    const unlistenB = await listen("vault-changed", handler);
    unlistenA();
    window.__oqEmit?.("vault-changed", null);
    expect(handler).toHaveBeenCalledTimes(1);
    unlistenB();
  });

  it("keeps delivering to the other handlers when one throws", async () => {
    setTransport(desktopTransport({ oqInvoke: { postMessage: async () => "null" } }));
    const reported = vi.fn();
    vi.stubGlobal("reportError", reported);
    const unlistenBad = await listen("vault-changed", () => {
      throw new Error("handler broke");
    });
    const good = vi.fn();
    const unlistenGood = await listen("vault-changed", good);
    window.__oqEmit?.("vault-changed", null);
    expect(good).toHaveBeenCalledTimes(1);
    expect(reported).toHaveBeenCalledWith(new Error("handler broke"));
    unlistenBad();
    unlistenGood();
    vi.unstubAllGlobals();
  });

  class FakeEventSource implements EventSourceLike {
    closed = false;
    listeners = new Map<string, Set<(event: MessageEvent) => void>>();
    constructor(readonly url: string) {}
    addEventListener(type: string, listener: (event: MessageEvent) => void) {
      if (!this.listeners.has(type)) this.listeners.set(type, new Set());
      this.listeners.get(type)!.add(listener);
    }
    removeEventListener(type: string, listener: (event: MessageEvent) => void) {
      this.listeners.get(type)?.delete(listener);
    }
    close() {
      this.closed = true;
    }
    emit(type: string, data: string) {
      for (const l of this.listeners.get(type) ?? []) l(new MessageEvent(type, { data }));
    }
  }

  it("opens the event stream on the first listener and closes it after the last", async () => {
    const opened: FakeEventSource[] = [];
    setTransport(
      httpTransport({
        fetch: vi.fn(),
        token: () => "ab12",
        openEvents: (url) => {
          const source = new FakeEventSource(url);
          opened.push(source);
          return source;
        },
      }),
    );
    expect(opened).toHaveLength(0);

    const handler = vi.fn();
    const other = vi.fn();
    const unlisten = await listen("vault-changed", handler);
    const unlistenOther = await listen("vault-changed", other);
    expect(opened.map((s) => s.url)).toEqual(["/api/events?token=ab12"]);

    opened[0].emit("vault-changed", "null");
    opened[0].emit("unrelated", "null");
    expect(handler.mock.calls).toEqual([[null]]);
    expect(other.mock.calls).toEqual([[null]]);

    unlisten();
    expect(opened[0].closed).toBe(false);
    unlistenOther();
    expect(opened[0].closed).toBe(true);
    expect(opened[0].listeners.get("vault-changed")?.size).toBe(0);

    const again = await listen("vault-changed", handler);
    expect(opened).toHaveLength(2);
    expect(opened[1].closed).toBe(false);
    again();
    expect(opened[1].closed).toBe(true);
  });
});
