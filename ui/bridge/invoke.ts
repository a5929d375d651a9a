// The interface's one road to the backend: command calls, shell services, backend events.
// This is the only module that knows the transport:
// - desktop: the web view's script-message handlers `oqInvoke` / `oqShell` answer with a
//   JSON text, and the backend delivers events by calling `window.__oqEmit(name, payload)`;
// - browser mode: `POST /api/invoke/<command>` and `/api/shell/<service>` on the serving
//   origin with the per-run token, and events over Server-Sent Events.
// A failed call rejects with a `BridgeError` whose text is the backend's error text unchanged.

import { promptForFolder } from "./folder_prompt";
import type { NoteListRequest } from "./note_lines";

export type Args = Record<string, unknown>;

export interface InvokeOptions {
  // Abandons the wait for the reply (the backend may still finish the command).
  signal?: AbortSignal;
}

export interface Transport {
  invoke(cmd: string, args: Args, options?: InvokeOptions): Promise<unknown>;
  shell(service: string, args: Args): Promise<unknown>;
  // Starts delivering the backend event `name` to `dispatch`; the returned function stops it.
  watch(name: string, dispatch: (payload: unknown) => void): () => void;
  pickFolder(title: string): Promise<string | null>;
  // Where the streamed note list is fetched from, or null where the transport has no
  // such route (the note list then comes as one `load_vault` reply).
  noteListRequest?(): Promise<NoteListRequest | null>;
}

// An error whose text, however it is turned into text (`message`, `String(error)`,
// a template literal), is exactly the backend's error text.
export class BridgeError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "BridgeError";
  }
  override toString(): string {
    return this.message;
  }
}

// The text to show for any failure of a call.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

// ---------------------------------------------------------------------------
// Desktop transport (script messages with replies)

export interface ScriptMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

export interface MessageHandlers {
  oqInvoke?: ScriptMessageHandler;
  oqShell?: ScriptMessageHandler;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: MessageHandlers };
    __oqEmit?: (event: string, payload: unknown) => void;
  }
}

// The reply's text is left out: it may hold a secret (the gateway key).
const MALFORMED_REPLY = "Malformed reply from the backend";

function parseReply(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    throw new BridgeError(MALFORMED_REPLY);
  }
}

function withSignal<T>(start: () => Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  if (!signal) return start();
  if (signal.aborted) return Promise.reject(signal.reason);
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    signal.addEventListener("abort", onAbort, { once: true });
    start().then(
      (value) => {
        signal.removeEventListener("abort", onAbort);
        resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener("abort", onAbort);
        reject(error);
      },
    );
  });
}

async function postScriptMessage(
  handler: ScriptMessageHandler | undefined,
  what: string,
  message: unknown,
): Promise<unknown> {
  if (!handler) throw new BridgeError(`The ${what} bridge is not available`);
  let reply: unknown;
  try {
    reply = await handler.postMessage(message);
  } catch (error) {
    throw new BridgeError(errorText(error));
  }
  return typeof reply === "string" ? parseReply(reply) : (reply ?? null);
}

export function desktopTransport(handlers: MessageHandlers): Transport {
  let token: Promise<string | null> | null = null;
  const shell = (service: string, args: Args) =>
    postScriptMessage(handlers.oqShell, "shell", { service, args });
  return {
    invoke: (cmd, args, options) =>
      withSignal(() => postScriptMessage(handlers.oqInvoke, "command", { cmd, args }), options?.signal),
    shell,
    // The backend calls window.__oqEmit for every event; nothing to open per event.
    watch: () => () => {},
    pickFolder: async (title) => {
      const chosen = await shell("pick_folder", { title });
      return typeof chosen === "string" && chosen !== "" ? chosen : null;
    },
    // The app:// scheme streams the list to a caller holding the token that only this
    // bridge hands out. The token lasts as long as the backend, so it is asked for once
    // (again only after a failed ask): a load then starts without a round trip through
    // a window thread that is busy taking in the listing.
    noteListRequest: () => {
      token ??= shell("stream_token", {}).then(
        (t) => (typeof t === "string" && t !== "" ? t : null),
        () => {
          token = null;
          return null;
        },
      );
      return token.then((t) =>
        t === null ? null : { url: "app://main/api/notes", listingUrl: "app://main/api/listing", headers: { "X-Oq-Token": t } },
      );
    },
  };
}

// ---------------------------------------------------------------------------
// Browser-mode transport (HTTP + Server-Sent Events)

export const SESSION_TOKEN_KEY = "orvo-quirn:session-token";

let capturedToken: string | null = null;

// Moves `#token=<hex>` from the start URL into session storage (so a reload keeps it) and
// clears it from the address bar, keeping path, query and any other fragment parameters.
export function captureSessionToken(): void {
  if (typeof window === "undefined") return;
  const hash = window.location.hash;
  if (!hash.startsWith("#")) return;
  const params = new URLSearchParams(hash.slice(1));
  const token = params.get("token");
  if (token === null) return;
  capturedToken = token;
  try {
    window.sessionStorage.setItem(SESSION_TOKEN_KEY, token);
  } catch {
    // Kept in memory for this page only.
  }
  params.delete("token");
  const rest = params.toString();
  const { pathname, search } = window.location;
  window.history.replaceState(window.history.state, "", pathname + search + (rest ? `#${rest}` : ""));
}

export function sessionToken(): string | null {
  if (capturedToken !== null) return capturedToken;
  try {
    return window.sessionStorage.getItem(SESSION_TOKEN_KEY);
  } catch {
    return null;
  }
}

export interface EventSourceLike {
  addEventListener(type: string, listener: (event: MessageEvent) => void): void;
  removeEventListener(type: string, listener: (event: MessageEvent) => void): void;
  close(): void;
}

export interface HttpTransportDeps {
  fetch?: typeof fetch;
  openEvents?: (url: string) => EventSourceLike;
  token?: () => string | null;
  pickFolder?: (title: string) => Promise<string | null>;
  // After a restart: how often to ask whether the new process answers, and the reload.
  restartPollMs?: number;
  reload?: () => void;
}

function envelopeError(text: string): string | null {
  try {
    const body: unknown = JSON.parse(text);
    if (body && typeof body === "object" && "error" in body && typeof body.error === "string") {
      return body.error;
    }
  } catch {
    // not an envelope
  }
  return null;
}

export function httpTransport(deps: HttpTransportDeps = {}): Transport {
  const getToken = deps.token ?? sessionToken;
  const openEvents = deps.openEvents ?? ((url: string) => new EventSource(url));

  async function post(path: string, args: Args, signal?: AbortSignal): Promise<unknown> {
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    const token = getToken();
    if (token) headers.Authorization = `Bearer ${token}`;
    const fetchFn = deps.fetch ?? fetch;
    let response: Response;
    try {
      response = await fetchFn(path, { method: "POST", headers, body: JSON.stringify(args), signal });
    } catch (error) {
      if (signal?.aborted) throw signal.reason;
      throw new BridgeError(`Cannot reach the backend: ${errorText(error)}`);
    }
    const text = await response.text();
    if (response.status !== 200) {
      const detail = envelopeError(text) ?? (text.trim() || response.statusText);
      throw new BridgeError(`HTTP ${response.status}: ${detail}`);
    }
    const body = parseReply(text);
    if (body && typeof body === "object" && "ok" in body) {
      if (body.ok === true) return "value" in body ? (body.value ?? null) : null;
      if (body.ok === false && "error" in body) throw new BridgeError(String(body.error));
    }
    throw new BridgeError(MALFORMED_REPLY);
  }

  // One event stream for all watched events, open only while something is watched.
  let source: EventSourceLike | null = null;
  let watched = 0;

  // After a restart the page reloads from the new process, which keeps the address and
  // the token: it is told apart from the old one by the instance id of `app_info`.
  async function instanceId(): Promise<string | null> {
    try {
      const info = await post("/api/shell/app_info", {});
      return info && typeof info === "object" && "instance" in info ? String(info.instance) : null;
    } catch {
      return null;
    }
  }

  async function reloadWhenRestarted(before: string | null): Promise<void> {
    const wait = deps.restartPollMs ?? 200;
    for (let tries = 0; tries < 300; tries++) {
      await new Promise((resolve) => setTimeout(resolve, wait));
      const now = await instanceId();
      if (now !== null && now !== before) break;
    }
    (deps.reload ?? (() => window.location.reload()))();
  }

  return {
    invoke: (cmd, args, options) => post(`/api/invoke/${encodeURIComponent(cmd)}`, args, options?.signal),
    async shell(service, args) {
      if (service !== "restart") return post(`/api/shell/${encodeURIComponent(service)}`, args);
      const before = await instanceId();
      const value = await post("/api/shell/restart", args);
      void reloadWhenRestarted(before);
      return value;
    },
    watch(name, dispatch) {
      if (!source) {
        const token = getToken() ?? "";
        source = openEvents(`/api/events?token=${encodeURIComponent(token)}`);
      }
      const stream = source;
      const listener = (event: MessageEvent) => {
        const data = typeof event.data === "string" ? event.data : "null";
        let payload: unknown;
        try {
          payload = JSON.parse(data);
        } catch {
          payload = data;
        }
        dispatch(payload);
      };
      stream.addEventListener(name, listener);
      watched += 1;
      let active = true;
      return () => {
        if (!active) return;
        active = false;
        stream.removeEventListener(name, listener);
        watched -= 1;
        if (watched === 0 && source === stream) {
          stream.close();
          source = null;
        }
      };
    },
    pickFolder: (title) => (deps.pickFolder ?? promptForFolder)(title),
    noteListRequest: async () => {
      const token = getToken();
      const at = (path: string) => (typeof window === "undefined" ? path : new URL(path, window.location.href).href);
      const headers: Record<string, string> = token ? { Authorization: `Bearer ${token}` } : {};
      return { url: at("/api/notes"), listingUrl: at("/api/listing"), headers };
    },
  };
}

// ---------------------------------------------------------------------------
// Transport selection

let transport: Transport | null = null;

function detectTransport(): Transport {
  const handlers = typeof window !== "undefined" ? window.webkit?.messageHandlers : undefined;
  if (handlers?.oqInvoke) return desktopTransport(handlers);
  return httpTransport();
}

function currentTransport(): Transport {
  transport ??= detectTransport();
  return transport;
}

// For tests: replaces the transport; null detects it again on the next call.
export function setTransport(next: Transport | null): void {
  transport = next;
}

// ---------------------------------------------------------------------------
// Public operations

export function invoke<T = unknown>(cmd: string, args: Args = {}, options?: InvokeOptions): Promise<T> {
  return currentTransport().invoke(cmd, args, options) as Promise<T>;
}

// Where the streamed note list comes from (note_lines.ts), or null when the transport
// has no such route.
export async function noteListRequest(): Promise<NoteListRequest | null> {
  const t = currentTransport();
  return t.noteListRequest ? t.noteListRequest() : null;
}

// A shell service (`open_url`, `pick_folder`, `exit`, `restart`, the updater's — see
// updater.ts), outside the command table.
export function shellService<T = unknown>(service: string, args: Args = {}): Promise<T> {
  return currentTransport().shell(service, args) as Promise<T>;
}

// The chosen absolute folder path, or null when nothing was chosen.
export function pickFolder(title: string): Promise<string | null> {
  return currentTransport().pickFolder(title);
}

// Hands a URL to the system's default handler. Rejects when refused; callers may ignore that.
export async function openExternal(url: string): Promise<void> {
  await shellService("open_url", { url });
}

type Handler = (payload: unknown) => void;
interface Registration {
  handlers: Set<{ handler: Handler }>;
  stop: () => void;
}

const registrations = new Map<string, Registration>();

function reportHandlerError(error: unknown): void {
  if (typeof globalThis.reportError === "function") globalThis.reportError(error);
  else setTimeout(() => { throw error; });
}

function dispatch(event: string, payload: unknown): void {
  const registration = registrations.get(event);
  if (!registration) return;
  for (const entry of [...registration.handlers]) {
    try {
      entry.handler(payload);
    } catch (error) {
      reportHandlerError(error);
    }
  }
}

// Registers `handler` for the backend event `event`; yields the function that removes it.
// The transport's delivery of an event runs only while it has at least one handler.
export async function listen(event: string, handler: Handler): Promise<() => void> {
  let registration = registrations.get(event);
  if (!registration) {
    const created: Registration = { handlers: new Set(), stop: () => {} };
    registrations.set(event, created);
    try {
      created.stop = currentTransport().watch(event, (payload) => dispatch(event, payload));
    } catch (error) {
      registrations.delete(event);
      throw error;
    }
    registration = created;
  }
  const entry = { handler };
  registration.handlers.add(entry);
  const owner = registration;
  let subscribed = true;
  return () => {
    if (!subscribed) return;
    subscribed = false;
    owner.handlers.delete(entry);
    if (owner.handlers.size === 0 && registrations.get(event) === owner) {
      registrations.delete(event);
      owner.stop();
    }
  };
}

if (typeof window !== "undefined") {
  window.__oqEmit = dispatch;
  captureSessionToken();
}
