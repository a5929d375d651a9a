import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransport, type Args, type Transport } from "./invoke";
import {
  chatModelStore,
  favoritesKey,
  gatewayKeyStore,
  guidanceFlags,
  LEGACY_GATEWAY_KEY,
  noteLists,
  RECENTS_LIMIT,
  recentsKey,
} from "./storage";

const VAULT = "/home/ada/Acme";

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
  setTransport(null);
});

describe("noteLists", () => {
  const unreadable: [string, string, string[]][] = [
    ["malformed JSON", "[\"a.md\",", []],
    ["an object", '{"a.md":true}', []],
    ["a text", '"a.md"', []],
    ["null", "null", []],
    ["non-text entries", '["a.md", 3, null, "b.md"]', ["a.md", "b.md"]],
  ];

  it.each(unreadable)("reads %s as the readable part of a list", (_case, raw, expected) => {
    localStorage.setItem(favoritesKey(VAULT), raw);
    localStorage.setItem(recentsKey(VAULT), raw);
    expect(noteLists.getFavorites(VAULT)).toEqual(expected);
    expect(noteLists.getRecents(VAULT)).toEqual(expected);
  });

  it("reads a missing entry as empty", () => {
    expect(noteLists.getFavorites(VAULT)).toEqual([]);
    expect(noteLists.getRecents(VAULT)).toEqual([]);
  });

  it("moves a recent path to the front and never lists it twice", () => {
    noteLists.pushRecent(VAULT, "a.md");
    noteLists.pushRecent(VAULT, "b.md");
    noteLists.pushRecent(VAULT, "c.md");
    expect(noteLists.pushRecent(VAULT, "a.md")).toEqual(["a.md", "c.md", "b.md"]);
    expect(JSON.parse(localStorage.getItem(recentsKey(VAULT))!)).toEqual(["a.md", "c.md", "b.md"]);
  });

  it("keeps the newest fifteen recents", () => {
    expect(RECENTS_LIMIT).toBe(15);
    for (let i = 1; i <= 16; i++) noteLists.pushRecent(VAULT, `n${i}.md`);
    const recents = noteLists.getRecents(VAULT);
    expect(recents).toHaveLength(15);
    expect(recents[0]).toBe("n16.md");
    expect(recents).not.toContain("n1.md");
    expect(recents.at(-1)).toBe("n2.md");
  });

  it("cleans duplicates out of a stored recents list when pushing", () => {
    localStorage.setItem(recentsKey(VAULT), JSON.stringify(["x.md", "y.md", "x.md"]));
    expect(noteLists.pushRecent(VAULT, "x.md")).toEqual(["x.md", "y.md"]);
  });

  it("adds a favourite at the front and toggling it again removes it", () => {
    noteLists.setFavorites(VAULT, ["old.md"]);
    expect(noteLists.toggleFavorite(VAULT, "new.md")).toEqual(["new.md", "old.md"]);
    expect(noteLists.toggleFavorite(VAULT, "new.md")).toEqual(["old.md"]);
    expect(noteLists.getFavorites(VAULT)).toEqual(["old.md"]);
  });

  it("removes every occurrence of a favourite stored twice", () => {
    noteLists.setFavorites(VAULT, ["a.md", "b.md", "a.md"]);
    expect(noteLists.toggleFavorite(VAULT, "a.md")).toEqual(["b.md"]);
    expect(noteLists.getFavorites(VAULT)).toEqual(["b.md"]);
  });

  it("overwrites a malformed favourites entry on the next toggle", () => {
    localStorage.setItem(favoritesKey(VAULT), "{not json");
    expect(noteLists.toggleFavorite(VAULT, "a.md")).toEqual(["a.md"]);
    expect(localStorage.getItem(favoritesKey(VAULT))).toBe('["a.md"]');
  });

  it("keeps separate lists for a vault path with and without a trailing slash", () => {
    noteLists.toggleFavorite(VAULT, "a.md");
    noteLists.pushRecent(VAULT, "a.md");
    expect(noteLists.getFavorites(`${VAULT}/`)).toEqual([]);
    expect(noteLists.getRecents(`${VAULT}/`)).toEqual([]);
    expect(localStorage.getItem(`orvo-quirn:favorites:${VAULT}`)).toBe('["a.md"]');
    expect(localStorage.getItem(`orvo-quirn:recents:${VAULT}`)).toBe('["a.md"]');
  });

  it("lets a storage failure reach the caller", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota", "QuotaExceededError");
    });
    expect(() => noteLists.toggleFavorite(VAULT, "a.md")).toThrow("quota");
    expect(() => chatModelStore.set("m")).toThrow("quota");
  });
});

describe("chatModelStore", () => {
  it("yields null until set and keeps the id unchanged", () => {
    expect(chatModelStore.get()).toBeNull();
    chatModelStore.set(" anthropic/claude-sonnet-4 ");
    expect(chatModelStore.get()).toBe(" anthropic/claude-sonnet-4 ");
    expect(localStorage.getItem("orvo-quirn:chat-model-id")).toBe(" anthropic/claude-sonnet-4 ");
  });
});

describe("guidanceFlags", () => {
  it("stores each flag under its key and storage", () => {
    guidanceFlags.setWelcome("sidebar", "seen");
    guidanceFlags.setWelcomeSession("sidebar");
    guidanceFlags.setMilestone("first-sync");
    expect(localStorage.getItem("amp:welcome:sidebar")).toBe("seen");
    expect(sessionStorage.getItem("amp:welcome:sidebar:session")).toBe("1");
    expect(localStorage.getItem("amp:welcome:sidebar:session")).toBeNull();
    expect(localStorage.getItem("amp:milestone:first-sync")).toBe("1");

    expect(guidanceFlags.getWelcome("sidebar")).toBe("seen");
    expect(guidanceFlags.getWelcomeSession("sidebar")).toBe(true);
    expect(guidanceFlags.getMilestone("first-sync")).toBe(true);
    guidanceFlags.setWelcome("sidebar", "dismissed");
    expect(guidanceFlags.getWelcome("sidebar")).toBe("dismissed");
  });

  it("reads missing or unknown values as missing", () => {
    localStorage.setItem("amp:welcome:odd", "maybe");
    localStorage.setItem("amp:milestone:odd", "yes");
    expect(guidanceFlags.getWelcome("odd")).toBeNull();
    expect(guidanceFlags.getWelcome("none")).toBeNull();
    expect(guidanceFlags.getWelcomeSession("none")).toBe(false);
    expect(guidanceFlags.getMilestone("odd")).toBe(false);
  });

  it("reads a failing storage as missing and drops failed writes", () => {
    localStorage.setItem("amp:welcome:sidebar", "dismissed");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(guidanceFlags.getWelcome("sidebar")).toBeNull();
    expect(guidanceFlags.getWelcomeSession("sidebar")).toBe(false);
    expect(guidanceFlags.getMilestone("x")).toBe(false);
    expect(() => {
      guidanceFlags.setWelcome("sidebar", "seen");
      guidanceFlags.setWelcomeSession("sidebar");
      guidanceFlags.setMilestone("x");
    }).not.toThrow();
  });

  it("reads as missing when the storage object itself cannot be reached", () => {
    const original = Object.getOwnPropertyDescriptor(window, "localStorage")!;
    Object.defineProperty(window, "localStorage", {
      configurable: true,
      get() {
        throw new DOMException("denied", "SecurityError");
      },
    });
    try {
      expect(guidanceFlags.getMilestone("x")).toBe(false);
      expect(() => guidanceFlags.setMilestone("x")).not.toThrow();
    } finally {
      Object.defineProperty(window, "localStorage", original);
    }
  });
});

describe("gatewayKeyStore", () => {
  // A credential store behind the three backend commands; `failWrites` makes it refuse.
  let stored: string;
  let failWrites: boolean;
  let calls: { cmd: string; args: Args }[];

  beforeEach(() => {
    stored = "";
    failWrites = false;
    calls = [];
    const fake: Transport = {
      invoke: async (cmd, args) => {
        calls.push({ cmd, args });
        if (cmd === "get_gateway_key") return stored;
        if (failWrites) throw new Error("The credential store is not available");
        if (cmd === "set_gateway_key") stored = args.key as string;
        else if (cmd === "delete_gateway_key") stored = "";
        return null;
      },
      shell: async () => null,
      watch: () => () => {},
      pickFolder: async () => null,
    };
    setTransport(fake);
  });

  it("trims the key before storing it", async () => {
    await gatewayKeyStore.set("  vck_123 \n");
    expect(stored).toBe("vck_123");
    await expect(gatewayKeyStore.get()).resolves.toBe("vck_123");
  });

  it.each(["", "   ", "\t\n"])("deletes the stored key when set to %j", async (blank) => {
    stored = "vck_old";
    await gatewayKeyStore.set(blank);
    expect(calls.map((c) => c.cmd)).toEqual(["delete_gateway_key"]);
    await expect(gatewayKeyStore.get()).resolves.toBe("");
  });

  it("moves a key found in local storage into the credential store", async () => {
    localStorage.setItem(LEGACY_GATEWAY_KEY, " vck_legacy ");
    await expect(gatewayKeyStore.get()).resolves.toBe("vck_legacy");
    expect(stored).toBe("vck_legacy");
    expect(localStorage.getItem(LEGACY_GATEWAY_KEY)).toBeNull();
  });

  it("keeps the local key when the credential store refuses it", async () => {
    localStorage.setItem(LEGACY_GATEWAY_KEY, "vck_legacy");
    failWrites = true;
    await expect(gatewayKeyStore.get()).resolves.toBe("vck_legacy");
    expect(localStorage.getItem(LEGACY_GATEWAY_KEY)).toBe("vck_legacy");

    failWrites = false;
    await expect(gatewayKeyStore.get()).resolves.toBe("vck_legacy");
    expect(stored).toBe("vck_legacy");
    expect(localStorage.getItem(LEGACY_GATEWAY_KEY)).toBeNull();
  });

  it("does not bring back an old local key after the user cleared the key", async () => {
    localStorage.setItem(LEGACY_GATEWAY_KEY, "vck_legacy");
    await gatewayKeyStore.set("");
    await expect(gatewayKeyStore.get()).resolves.toBe("");
    expect(localStorage.getItem(LEGACY_GATEWAY_KEY)).toBeNull();
  });

  it("prefers the stored key and drops a stale local copy", async () => {
    stored = "vck_new";
    localStorage.setItem(LEGACY_GATEWAY_KEY, "vck_old");
    await expect(gatewayKeyStore.get()).resolves.toBe("vck_new");
    expect(stored).toBe("vck_new");
    expect(localStorage.getItem(LEGACY_GATEWAY_KEY)).toBeNull();
  });

  it("lets a failing set reach the caller", async () => {
    failWrites = true;
    await expect(gatewayKeyStore.set("vck_1")).rejects.toThrow("The credential store is not available");
  });
});
