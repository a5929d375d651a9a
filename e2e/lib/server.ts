// Browser mode for the suites: starts `orvo-quirn --serve --port 0` in a sandbox
// (temporary HOME, optionally a copy of the demo vault opened with --vault), reads
// the start URL it prints, and offers the API with the right token and headers.
import { spawn, type ChildProcess } from "node:child_process";
import { request } from "node:http";
import { binaryPath } from "./paths";
import { makeSandbox, type Sandbox } from "./sandbox";
import { waitFor } from "./wait";

export interface ServeOptions {
  /** "demo" (default): a copy of the demo vault is opened with --vault; a path: that folder; false: no vault. */
  vault?: "demo" | string | false;
  /** Extra environment (e.g. DBUS_SESSION_BUS_ADDRESS to take the keyring away). */
  env?: NodeJS.ProcessEnv;
  sandbox?: Sandbox;
  /** The program to run instead of build/orvo-quirn (e.g. a copy in a temporary folder). */
  binary?: string;
}

export interface RawResponse {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

export interface ApiReply {
  status: number;
  ok?: boolean;
  value?: unknown;
  error?: string;
}

export interface RunningServer {
  /** The start URL as printed: http://127.0.0.1:<port>/#token=<token> */
  url: string;
  origin: string;
  port: number;
  token: string;
  sandbox: Sandbox;
  /** The vault opened with --vault, if any. */
  vaultPath?: string;
  /** Everything the program wrote so far (stdout and stderr). */
  output(): string;
  /** The exit status once the program has ended, otherwise null. */
  exitCode(): number | null;
  /** POST /api/invoke/<command> with the token, as the page does. */
  invoke(command: string, args?: unknown): Promise<ApiReply>;
  /** POST /api/shell/<service> with the token. */
  shell(service: string, args?: unknown): Promise<ApiReply>;
  /** Any request, with full control over the headers (Host included). */
  raw(method: string, path: string, headers?: Record<string, string>, body?: string): Promise<RawResponse>;
  stop(): Promise<void>;
}

const START_LINE = /http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]{64})/;

export async function startServer(options: ServeOptions = {}): Promise<RunningServer> {
  const sandbox = options.sandbox ?? makeSandbox();
  const args = ["--serve", "--port", "0"];
  let vaultPath: string | undefined;
  if (options.vault !== false) {
    vaultPath = options.vault === undefined || options.vault === "demo" ? sandbox.copyVault() : options.vault;
    args.push("--vault", vaultPath);
  }
  const child: ChildProcess = spawn(options.binary ?? binaryPath, args, {
    env: { ...sandbox.env, ...options.env },
    cwd: sandbox.root,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout!.on("data", (d) => (output += d));
  child.stderr!.on("data", (d) => (output += d));
  let exited: number | null = null;
  child.on("exit", (code) => (exited = code ?? -1));

  const match = await waitFor(
    "the start URL",
    () => {
      if (exited !== null) throw new Error(`orvo-quirn --serve exited (${exited}) before printing its URL:\n${output}`);
      return START_LINE.exec(output) ?? undefined;
    },
    15_000,
    50,
  );
  const port = Number(match[1]);
  const token = match[2];
  const origin = `http://127.0.0.1:${port}`;

  const raw = (method: string, path: string, headers: Record<string, string> = {}, body?: string) =>
    new Promise<RawResponse>((resolve, reject) => {
      const req = request({ host: "127.0.0.1", port, method, path, headers: { Host: `127.0.0.1:${port}`, ...headers } }, (res) => {
        let text = "";
        res.setEncoding("utf8");
        res.on("data", (d) => (text += d));
        res.on("end", () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: text }));
      });
      req.on("error", reject);
      if (body !== undefined) req.write(body);
      req.end();
    });

  const post = async (path: string, args: unknown): Promise<ApiReply> => {
    const res = await raw("POST", path, { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, JSON.stringify(args ?? {}));
    let parsed: Omit<ApiReply, "status"> = {};
    try {
      parsed = JSON.parse(res.body);
    } catch {
      /* a refusal without a JSON body */
    }
    return { status: res.status, ...parsed };
  };

  return {
    url: match[0],
    origin,
    port,
    token,
    sandbox,
    vaultPath,
    output: () => output,
    exitCode: () => exited,
    invoke: (command, args) => post(`/api/invoke/${command}`, args),
    shell: (service, args) => post(`/api/shell/${service}`, args),
    raw,
    async stop() {
      if (exited === null) {
        child.kill("SIGTERM");
        await waitFor("the server to stop", () => exited !== null, 5_000, 50).catch(() => child.kill("SIGKILL"));
      }
      if (!options.sandbox) sandbox.remove();
    },
  };
}
