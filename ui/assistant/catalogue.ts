// The models the assistant can answer with: three fixed cloud models reached through the
// AI gateway, and the chat models the local model server on this machine has installed.
// Detection of local models is cached for the whole interface (one minute) and callers
// that ask while a detection runs share it.
import { commandApi } from "../bridge/commands";

export type ModelKind = "gateway" | "local";

export interface ModelOption {
  id: string;
  label: string;
  kind: ModelKind;
  /** Gateway entries: the provider/model identifier sent to the gateway. */
  gateway?: string;
  /** Local entries: the model name as the local server reports it. */
  ollamaModel?: string;
  hint: string;
}

export const DEFAULT_MODEL_ID = "claude-sonnet-4-6";

export const GATEWAY_MODELS: readonly ModelOption[] = [
  {
    id: "claude-sonnet-4-6",
    label: "Claude Sonnet 4.6",
    kind: "gateway",
    gateway: "anthropic/claude-sonnet-4.6",
    hint: "Balanced — default",
  },
  {
    id: "claude-opus-4-8",
    label: "Claude Opus 4.8",
    kind: "gateway",
    gateway: "anthropic/claude-opus-4.8",
    hint: "Most capable",
  },
  {
    id: "gemini-2.5-flash",
    label: "Gemini 2.5 Flash",
    kind: "gateway",
    gateway: "google/gemini-2.5-flash",
    hint: "Fast & cheap",
  },
];

/** The local model server: plain HTTP on the loopback host. Not configurable. */
export const OLLAMA_HOST = "127.0.0.1:11434";
export const OLLAMA_BASE_URL = `http://${OLLAMA_HOST}`;
/** The model the backend is asked to prepare at every fresh detection. */
export const DEFAULT_LOCAL_MODEL = "qwen3:8b";
export const MODEL_LIST_TIMEOUT_MS = 800;
export const DETECTION_TTL_MS = 60_000;

const LOCAL_HINT = "Runs on this Mac via Ollama — no API key, no network";

export function localModelOption(name: string): ModelOption {
  return { id: "local:" + name, label: "Local · " + name, kind: "local", ollamaModel: name, hint: LOCAL_HINT };
}

/** The picker's entries: one per local model name, in order, then the gateway models. */
export function modelCatalogue(localNames: readonly string[]): ModelOption[] {
  return [...localNames.map(localModelOption), ...GATEWAY_MODELS];
}

/** The effective model id: the stored one while listed, else the first local model, else the default. */
export function pickModelId(entries: readonly ModelOption[], storedId: string | null): string {
  if (storedId !== null && entries.some((e) => e.id === storedId)) return storedId;
  const local = entries.find((e) => e.kind === "local");
  return local ? local.id : DEFAULT_MODEL_ID;
}

/** The entry for an id; an unknown id gives the default gateway model. Never fails. */
export function findModel(id: string, entries: readonly ModelOption[]): ModelOption {
  return (
    entries.find((e) => e.id === id) ??
    GATEWAY_MODELS.find((e) => e.id === DEFAULT_MODEL_ID) ??
    GATEWAY_MODELS[0]
  );
}

/** The detected names without embedding models (any name containing "embed", any case). */
export function chatModelNames(names: readonly string[]): string[] {
  return names.filter((n) => !/embed/i.test(n));
}

/** What one detection needs from outside; replaced in tests. */
export interface DetectionDeps {
  /** Asks the backend to prepare the default local model; its outcome is not used. */
  prepare: (model: string) => Promise<unknown>;
  fetch: typeof fetch;
  baseUrl: string;
  now: () => number;
}

async function listLocalModels(deps: DetectionDeps): Promise<string[]> {
  try {
    await deps.prepare(DEFAULT_LOCAL_MODEL);
  } catch {
    // The backend's answer is not needed; the list query follows in every case.
  }
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), MODEL_LIST_TIMEOUT_MS);
  try {
    const res = await deps.fetch(deps.baseUrl + "/api/tags", { signal: controller.signal });
    if (!res.ok) return [];
    const body: unknown = await res.json();
    const models = (body as { models?: unknown } | null)?.models;
    if (!Array.isArray(models)) return [];
    const names: string[] = [];
    for (const m of models) {
      const name = (m as { name?: unknown } | null)?.name;
      if (typeof name === "string") names.push(name);
    }
    return names;
  } catch {
    // Unreachable, too slow or not JSON: no local models.
    return [];
  } finally {
    clearTimeout(timer);
  }
}

/** A detector with its own cache; the interface shares one (`detectLocalModels`). */
export function createLocalModelDetector(deps: DetectionDeps): () => Promise<string[]> {
  let finished: { names: string[]; at: number } | null = null;
  let running: Promise<string[]> | null = null;
  return () => {
    if (finished !== null && deps.now() - finished.at < DETECTION_TTL_MS) return Promise.resolve(finished.names);
    if (running !== null) return running;
    const run = listLocalModels(deps).then((names) => {
      finished = { names, at: deps.now() };
      running = null;
      return names;
    });
    running = run;
    return run;
  };
}

const sharedDetector = createLocalModelDetector({
  prepare: (model) => commandApi.resolveLocalModel(model),
  fetch: (input, init) => fetch(input, init),
  baseUrl: OLLAMA_BASE_URL,
  now: () => Date.now(),
});

/** The names the local server reports (empty when it is unreachable); never fails. */
export function detectLocalModels(): Promise<string[]> {
  return sharedDetector();
}
