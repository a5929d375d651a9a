// A throw-away home for one run of the program: HOME and the XDG folders point into
// a temporary folder, a copy of a vault lives beside them, and a stand-in for
// xdg-open on PATH records the links the program hands to the desktop.
import { chmodSync, cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { demoVault } from "./paths";

export interface Sandbox {
  root: string;
  home: string;
  /** The environment for the program: the caller's, with HOME, XDG_* and PATH replaced. */
  env: NodeJS.ProcessEnv;
  /** Copies a vault folder (the demo vault by default) into the sandbox; returns its path. */
  copyVault(source?: string, name?: string): string;
  /** Every URL handed to xdg-open so far, in order. */
  openedUrls(): string[];
  remove(): void;
}

export function makeSandbox(): Sandbox {
  const root = mkdtempSync(join(tmpdir(), "oq-e2e-"));
  const home = join(root, "home");
  const bin = join(root, "bin");
  const runtime = join(root, "run");
  for (const dir of [home, bin, runtime]) mkdirSync(dir, { recursive: true });
  chmodSync(runtime, 0o700);
  const opened = join(root, "opened.txt");
  writeFileSync(opened, "");
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);

  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: runtime,
    // The window's GPU process would otherwise keep writing its shader cache into the
    // sandbox after the window closed, racing the sandbox's removal.
    MESA_SHADER_CACHE_DISABLE: "true",
    PATH: `${bin}:${process.env.PATH ?? "/usr/bin:/bin"}`,
  };

  return {
    root,
    home,
    env,
    copyVault(source = demoVault, name = "vault") {
      const dest = join(root, name);
      cpSync(source, dest, { recursive: true });
      return dest;
    },
    openedUrls() {
      return existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : [];
    },
    remove() {
      // Retries: a window that has just closed may still be writing its caches here.
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

/** The Markdown files of a folder, as relative paths (the vault scan's view, without ignored folders). */
export function markdownFiles(dir: string, skip: (name: string) => boolean = (n) => n.startsWith(".")): string[] {
  const out: string[] = [];
  const walk = (rel: string) => {
    for (const entry of readdirSync(join(dir, rel), { withFileTypes: true })) {
      const path = rel ? `${rel}/${entry.name}` : entry.name;
      if (entry.isDirectory()) {
        if (!skip(entry.name)) walk(path);
      } else if (entry.name.endsWith(".md")) {
        out.push(path);
      }
    }
  };
  walk("");
  return out;
}
