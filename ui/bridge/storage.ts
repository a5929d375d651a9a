// The interface's own small storage: per-vault favourites and recents, the chosen chat
// model, the guidance flags of the kit, and the AI gateway key (kept in the operating
// system's credential store through the backend, never in the web view's storage).
//
// Favourites, recents and the chat model use local storage directly: a storage failure
// reaches the caller. The guidance flags are guarded: an unavailable storage reads as a
// missing entry and a failed write is dropped.

import { commandApi } from "./commands";

// ---------------------------------------------------------------------------
// Favourites and recents

export const RECENTS_LIMIT = 15;

const FAVORITES_PREFIX = "orvo-quirn:favorites:";
const RECENTS_PREFIX = "orvo-quirn:recents:";

// The vault path is used exactly as registered: "/a/vault" and "/a/vault/" are two vaults here.
export function favoritesKey(vaultPath: string): string {
  return FAVORITES_PREFIX + vaultPath;
}

export function recentsKey(vaultPath: string): string {
  return RECENTS_PREFIX + vaultPath;
}

// A missing entry, text that is not JSON, or JSON that is not an array reads as empty.
// Entries that are not texts cannot be note paths and are left out.
function readPathList(key: string): string[] {
  const raw = localStorage.getItem(key);
  if (raw === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter((item): item is string => typeof item === "string");
}

function writePathList(key: string, list: readonly string[]): void {
  localStorage.setItem(key, JSON.stringify(list));
}

export const noteLists = {
  getFavorites(vaultPath: string): string[] {
    return readPathList(favoritesKey(vaultPath));
  },

  getRecents(vaultPath: string): string[] {
    return readPathList(recentsKey(vaultPath));
  },

  setFavorites(vaultPath: string, list: readonly string[]): void {
    writePathList(favoritesKey(vaultPath), list);
  },

  // Removes every occurrence when the path is listed, otherwise puts it at the front.
  toggleFavorite(vaultPath: string, relPath: string): string[] {
    const current = readPathList(favoritesKey(vaultPath));
    const next = current.includes(relPath)
      ? current.filter((p) => p !== relPath)
      : [relPath, ...current];
    writePathList(favoritesKey(vaultPath), next);
    return next;
  },

  // Moves the path to the front (never listed twice) and keeps the newest RECENTS_LIMIT.
  pushRecent(vaultPath: string, relPath: string): string[] {
    const current = readPathList(recentsKey(vaultPath));
    const next = [relPath, ...current.filter((p) => p !== relPath)].slice(0, RECENTS_LIMIT);
    writePathList(recentsKey(vaultPath), next);
    return next;
  },
};

// ---------------------------------------------------------------------------
// Chosen chat model

const CHAT_MODEL_KEY = "orvo-quirn:chat-model-id";

export const chatModelStore = {
  get(): string | null {
    return localStorage.getItem(CHAT_MODEL_KEY);
  },
  // Stored unchanged: no trimming, and nothing clears it.
  set(id: string): void {
    localStorage.setItem(CHAT_MODEL_KEY, id);
  },
};

// ---------------------------------------------------------------------------
// Guidance flags (welcome cards and milestone notices)

export type WelcomeFlag = "seen" | "dismissed";

type StorageKind = "local" | "session";

function storageOf(kind: StorageKind): Storage {
  // Reaching the storage object itself can throw (storage disabled by the web view).
  return kind === "local" ? window.localStorage : window.sessionStorage;
}

function guardedGet(kind: StorageKind, key: string): string | null {
  try {
    return storageOf(kind).getItem(key);
  } catch {
    return null;
  }
}

function guardedSet(kind: StorageKind, key: string, value: string): void {
  try {
    storageOf(kind).setItem(key, value);
  } catch {
    // A guidance flag that cannot be stored only means the card may show again.
  }
}

const welcomeKey = (id: string) => `amp:welcome:${id}`;
const welcomeSessionKey = (id: string) => `amp:welcome:${id}:session`;
const milestoneKey = (id: string) => `amp:milestone:${id}`;

export const guidanceFlags = {
  // "seen", "dismissed", or null when missing, unreadable or holding anything else.
  getWelcome(id: string): WelcomeFlag | null {
    const value = guardedGet("local", welcomeKey(id));
    return value === "seen" || value === "dismissed" ? value : null;
  },
  setWelcome(id: string, value: WelcomeFlag): void {
    guardedSet("local", welcomeKey(id), value);
  },
  // Whether the card was shown in this run of the application.
  getWelcomeSession(id: string): boolean {
    return guardedGet("session", welcomeSessionKey(id)) === "1";
  },
  setWelcomeSession(id: string): void {
    guardedSet("session", welcomeSessionKey(id), "1");
  },
  // `id` is the notice's id, or its kind when it has none.
  getMilestone(id: string): boolean {
    return guardedGet("local", milestoneKey(id)) === "1";
  },
  setMilestone(id: string): void {
    guardedSet("local", milestoneKey(id), "1");
  },
};

// ---------------------------------------------------------------------------
// AI gateway key

// Where older builds kept the key in the clear; read only to move it into the credential store.
export const LEGACY_GATEWAY_KEY = "orvo-quirn:ai-gateway-key";

function readLegacyKey(): string | null {
  try {
    return localStorage.getItem(LEGACY_GATEWAY_KEY);
  } catch {
    return null;
  }
}

function dropLegacyKey(): void {
  try {
    localStorage.removeItem(LEGACY_GATEWAY_KEY);
  } catch {
    // Unreachable storage: nothing was read from it either.
  }
}

export const gatewayKeyStore = {
  // The stored key, or "" when there is none. A key still found in local storage is moved
  // into the credential store; the local entry is removed only once the store took it, and
  // while the store refuses it the key keeps working from where it is.
  async get(): Promise<string> {
    const stored = await commandApi.getGatewayKey();
    if (stored !== "") {
      dropLegacyKey();
      return stored;
    }
    const legacy = readLegacyKey();
    if (legacy === null) return "";
    try {
      await gatewayKeyStore.set(legacy);
    } catch {
      // Kept where it is; the move is tried again on the next read.
    }
    return legacy.trim();
  },

  // Trims the key; stores it when something is left, deletes the stored key otherwise.
  // A key the user sets or clears supersedes any copy left in local storage, so that copy is
  // dropped once the store has answered (otherwise a cleared key would come back on the next read).
  async set(key: string): Promise<void> {
    const trimmed = key.trim();
    if (trimmed === "") await commandApi.deleteGatewayKey();
    else await commandApi.setGatewayKey(trimmed);
    dropLegacyKey();
  },
};
