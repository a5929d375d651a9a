// The real desktop window for the suites: WebKitWebDriver on a free port starts
// `orvo-quirn --automation` (with --vault of a copy of the demo vault) in a sandbox
// and hands back a selenium-webdriver session driving it. Needs an X display:
// scripts/e2e runs the suites under xvfb-run.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { PNG } from "pngjs";
import { Builder, type WebDriver } from "selenium-webdriver";
import { binaryPath } from "./paths";
import { makeSandbox, type Sandbox } from "./sandbox";
import { freePort, sleep, waitFor } from "./wait";

/** The process's state letter and parent from /proc; null once it is gone. */
function procStat(pid: number): { state: string; ppid: number } | null {
  try {
    // The name in parentheses may hold blanks; the fields after it do not.
    const after = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ").pop()!.split(" ");
    return { state: after[0], ppid: Number(after[1]) };
  } catch {
    return null;
  }
}

/** The processes under `root`, children and their children (one look at /proc). */
function descendantsOf(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const e of readdirSync("/proc")) {
    if (!/^\d+$/.test(e)) continue;
    const pid = Number(e);
    const parent = procStat(pid)?.ppid;
    if (parent === undefined) continue;
    const list = children.get(parent);
    if (list) list.push(pid);
    else children.set(parent, [pid]);
  }
  const out: number[] = [];
  for (let queue = [root]; queue.length > 0; ) {
    const next = children.get(queue.pop()!) ?? [];
    out.push(...next);
    queue.push(...next);
  }
  return out;
}

const isProgram = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").includes("--automation");
  } catch {
    return false;
  }
};

const running = (pid: number) => {
  const st = procStat(pid);
  return st !== null && st.state !== "Z" && st.state !== "X";
};

/**
 * Waits for a process of the closed window to end, and ends it when it does not. Quitting
 * the session does not always close the window, and a window left behind keeps running,
 * and drawing, under the next suite, and writing into a sandbox being removed.
 */
async function endProcess(pid: number): Promise<void> {
  for (const [signal, graceMs] of [[null, 3000], ["SIGTERM", 3000], ["SIGKILL", 3000]] as const) {
    if (signal !== null && running(pid)) {
      if (process.env.OQ_E2E_DEBUG) process.stderr.write(`e2e: ${signal} to ${pid}\n`);
      try {
        process.kill(pid, signal);
      } catch {
        return; // gone meanwhile
      }
    }
    for (const end = Date.now() + graceMs; running(pid) && Date.now() < end; ) await sleep(50);
    if (!running(pid)) return;
  }
}

export interface DesktopOptions {
  /** "demo" (default): a copy of the demo vault; a path: that folder; false: no vault. */
  vault?: "demo" | string | false;
  env?: NodeJS.ProcessEnv;
  sandbox?: Sandbox;
}

export interface RunningDesktop {
  driver: WebDriver;
  sandbox: Sandbox;
  vaultPath?: string;
  /** Calls a command through the page's real bridge; resolves with the parsed reply or rejects with the error text. */
  invoke<T = unknown>(command: string, args?: unknown): Promise<T>;
  /** Calls a shell service through the page's bridge. */
  shell<T = unknown>(service: string, args?: unknown): Promise<T>;
  close(): Promise<void>;
}

/** The product name the window reports to WebDriver; WebKitWebDriver matches it against browserName. */
export const desktopBrowserName = "Orvo Quirn";

export async function openDesktop(options: DesktopOptions = {}): Promise<RunningDesktop> {
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY)
    throw new Error("the desktop suites need a display: run them through scripts/e2e (xvfb-run)");
  const sandbox = options.sandbox ?? makeSandbox();
  const args = ["--automation"];
  let vaultPath: string | undefined;
  if (options.vault !== false) {
    vaultPath = options.vault === undefined || options.vault === "demo" ? sandbox.copyVault() : options.vault;
    args.push("--vault", vaultPath);
  }

  const port = await freePort();
  let log = "";
  const driverProcess: ChildProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...sandbox.env, ...options.env },
    cwd: sandbox.root,
    stdio: ["ignore", "pipe", "pipe"],
  });
  driverProcess.stdout!.on("data", (d) => (log += d));
  driverProcess.stderr!.on("data", (d) => (log += d));
  const server = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver", async () => {
    try {
      return (await fetch(`${server}/status`)).ok;
    } catch {
      return false;
    }
  });

  let driver: WebDriver;
  try {
    driver = await new Builder()
      .usingServer(server)
      .withCapabilities({
        browserName: desktopBrowserName,
        "webkitgtk:browserOptions": { binary: binaryPath, args },
      })
      .build();
  } catch (e) {
    driverProcess.kill();
    throw new Error(`could not start the desktop window: ${(e as Error).message}\n${log}`);
  }

  const call = async <T>(handler: "oqInvoke" | "oqShell", key: "cmd" | "service", name: string, callArgs: unknown): Promise<T> => {
    const reply = await driver.executeAsyncScript<{ ok: string } | { error: string }>(
      `const [handler, message, done] = arguments;
       window.webkit.messageHandlers[handler].postMessage(message)
         .then((ok) => done({ ok }), (e) => done({ error: String(e && e.message) }));`,
      handler,
      { [key]: name, args: callArgs ?? {} },
    );
    if ("error" in reply) throw new Error(reply.error);
    return JSON.parse(reply.ok) as T;
  };

  return {
    driver,
    sandbox,
    vaultPath,
    invoke: (command, callArgs) => call("oqInvoke", "cmd", command, callArgs),
    shell: (service, callArgs) => call("oqShell", "service", service, callArgs),
    async close() {
      // The program and the engine's processes under it, which write into the sandbox's
      // home until they end.
      const programs = driverProcess.pid === undefined ? [] : descendantsOf(driverProcess.pid).filter(isProgram);
      const processes = programs.flatMap((pid) => [pid, ...descendantsOf(pid)]);
      await driver.quit().catch(() => {});
      driverProcess.kill();
      await Promise.all(processes.map(endProcess));
      if (!options.sandbox) sandbox.remove();
    },
  };
}

/**
 * Presses keys on the real keyboard path (X11 XTEST through xdotool), for shortcuts
 * that WebDriver's synthesized keys do not reach: focuses the visible window titled
 * `title` first. Each combo is xdotool's form, e.g. "ctrl+z".
 */
export function pressKeys(title: string, ...combos: string[]): void {
  const windows = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).toString().trim().split("\n");
  execFileSync("xdotool", ["windowfocus", "--sync", windows[0]]);
  for (const combo of combos) execFileSync("xdotool", ["key", "--clearmodifiers", combo]);
}

/** The visible X window titled `title` (the first when several match). */
export function windowId(title: string): string {
  const found = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).toString().trim().split("\n");
  return found[0];
}

/** Whether a visible window titled `title` exists. */
export function hasWindow(title: string): boolean {
  try {
    return windowId(title) !== "";
  } catch {
    return false; // xdotool search exits 1 when nothing matches
  }
}

export interface WindowGeometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The X window's (by id) position on the screen and its size, as the X server has them. */
export function windowGeometry(id: string): WindowGeometry {
  const out = execFileSync("xdotool", ["getwindowgeometry", "--shell", id]).toString();
  const field = (name: string) => Number(new RegExp(`^${name}=(-?\\d+)$`, "m").exec(out)?.[1]);
  return { x: field("X"), y: field("Y"), width: field("WIDTH"), height: field("HEIGHT") };
}

/** Raw 8-bit RGB pixels. */
export interface RgbImage {
  width: number;
  height: number;
  data: Buffer;
}

export function pixelAt(image: RgbImage, x: number, y: number): [number, number, number] {
  const i = (y * image.width + x) * 3;
  return [image.data[i], image.data[i + 1], image.data[i + 2]];
}

/**
 * What the X server shows of the window `id` — the page together with any native
 * widgets drawn over it — unlike WebDriver's screenshot, which is the page alone.
 */
export function captureWindow(id: string): RgbImage {
  return decodeXwd(execFileSync("xwd", ["-silent", "-id", id], { maxBuffer: 256 << 20 }));
}

/** Decodes an X window dump (what `xwd` writes: a big-endian header, colours, then ZPixmap rows). */
export function decodeXwd(dump: Buffer): RgbImage {
  const field = (n: number) => dump.readUInt32BE(n * 4);
  const headerSize = field(0);
  const [format, width, height, byteOrder, bitsPerPixel, bytesPerLine] = [field(2), field(4), field(5), field(7), field(11), field(12)];
  const masks = [field(14), field(15), field(16)];
  const colours = field(19);
  if (format !== 2 || (bitsPerPixel !== 32 && bitsPerPixel !== 24)) {
    throw new Error(`xwd: unsupported dump (format ${format}, ${bitsPerPixel} bits per pixel)`);
  }
  const start = headerSize + colours * 12;
  const shifts = masks.map((m) => Math.log2(m & -m));
  const data = Buffer.alloc(width * height * 3);
  const step = bitsPerPixel / 8;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * step;
      const pixel = step === 4
        ? (byteOrder === 0 ? dump.readUInt32LE(at) : dump.readUInt32BE(at))
        : (byteOrder === 0 ? dump.readUIntLE(at, 3) : dump.readUIntBE(at, 3));
      for (let c = 0; c < 3; c++) data[(y * width + x) * 3 + c] = ((pixel & masks[c]) >>> shifts[c]) & 0xff;
    }
  }
  return { width, height, data };
}

/** Encodes raw RGB pixels as a PNG, for saving what `captureWindow` saw. */
export function encodePng(image: RgbImage): Buffer {
  const png = new PNG({ width: image.width, height: image.height });
  for (let i = 0, o = 0; i < image.data.length; i += 3, o += 4) {
    image.data.copy(png.data, o, i, i + 3);
    png.data[o + 3] = 255;
  }
  return PNG.sync.write(png);
}

/** Decodes a PNG (WebDriver's base64 screenshot, for one) into raw RGB pixels. */
export function decodePng(png: Buffer | string): RgbImage {
  const image = PNG.sync.read(typeof png === "string" ? Buffer.from(png, "base64") : png);
  const data = Buffer.alloc(image.width * image.height * 3);
  for (let i = 0, o = 0; i < image.data.length; i += 4, o += 3) image.data.copy(data, o, i, i + 3);
  return { width: image.width, height: image.height, data };
}

const xdo = (...args: (string | number)[]) => execFileSync("xdotool", args.map(String));
const pause = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** Presses the primary button at screen point `from`, moves by `by` in a few steps, releases. */
export async function dragPointer(from: { x: number; y: number }, by: { x: number; y: number }): Promise<void> {
  xdo("mousemove", from.x, from.y);
  await pause(100);
  xdo("mousedown", 1);
  await pause(300); // the page asks the shell to start the move
  for (const step of [0.25, 0.5, 0.75, 1]) {
    xdo("mousemove", Math.round(from.x + by.x * step), Math.round(from.y + by.y * step));
    await pause(50);
  }
  await pause(200);
  xdo("mouseup", 1);
  await pause(200);
}

/** Moves the pointer to screen point `at`, pressing nothing. */
export async function movePointer(at: { x: number; y: number }): Promise<void> {
  xdo("mousemove", at.x, at.y);
  await pause(100);
}

/** `count` quick primary clicks at screen point `at` (2: a double click). */
export async function clickPointer(at: { x: number; y: number }, count = 1): Promise<void> {
  xdo("mousemove", at.x, at.y);
  await pause(100);
  xdo("click", "--repeat", count, "--delay", 80, 1);
  await pause(300);
}
