import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { distPort } from "./distServer";
import { REPO_ROOT } from "./paths";

export const SERVER_PORTS = { first: 7474, last: 7525 } as const;

export interface StartServerOptions {
  /** Extra environment for the server. */
  env?: Record<string, string>;
  /** How long to wait for /api/version, in milliseconds. */
  readyTimeoutMs?: number;
}

export interface TestServer {
  base: string;
  port: number;
  root: string;
  home: string;
  pid: number;
  /** Everything the server wrote to its standard error so far. */
  stderr(): string;
  stop(): Promise<void>;
}

// The build leaves a copy of the server under another name: the desktop host ends every process
// named velmora-server at start-up, which must not hit a server that another test runs beside it.
export function serverBinary(): string {
  if (process.env.VELMORA_SERVER_BIN) return resolve(process.env.VELMORA_SERVER_BIN);
  const renamed = join(REPO_ROOT, "build", "velmora-archive-test-server");
  return existsSync(renamed) ? renamed : join(REPO_ROOT, "build", "velmora-server");
}

export function hasServerBinary(): boolean {
  return existsSync(serverBinary());
}

function portIsFree(port: number, host: string): Promise<boolean> {
  return new Promise((done) => {
    const probe = createServer();
    probe.once("error", () => done(false));
    probe.listen({ port, host, exclusive: true }, () => probe.close(() => done(true)));
  });
}

async function freeServerPort(): Promise<number> {
  for (let port = SERVER_PORTS.first; port <= SERVER_PORTS.last; port += 1) {
    if ((await portIsFree(port, "127.0.0.1")) && (await portIsFree(port, "::1").catch(() => true))) return port;
  }
  throw new Error(`No free port in ${SERVER_PORTS.first}..${SERVER_PORTS.last} for the archive server.`);
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

function exited(child: ChildProcess): boolean {
  return child.exitCode !== null || child.signalCode !== null;
}

async function waitForExit(child: ChildProcess, ms: number): Promise<boolean> {
  const deadline = Date.now() + ms;
  while (!exited(child) && Date.now() < deadline) await sleep(25);
  return exited(child);
}

export async function startServer(options: StartServerOptions = {}): Promise<TestServer> {
  const binary = serverBinary();
  if (!existsSync(binary)) throw new Error(`The archive server is not built: ${binary}`);
  const scratch = await mkdtemp(join(tmpdir(), "velmora-e2e-"));
  const root = join(scratch, "root");
  const home = join(scratch, "home");
  const port = await freeServerPort();
  const child = spawn(binary, [], {
    env: {
      PATH: process.env.PATH ?? "/usr/bin:/bin",
      HOME: home,
      XDG_DATA_HOME: join(home, ".local", "share"),
      VELMORA_ROOT: root,
      SERVER_PORT: String(port),
      VELMORA_MANAGED_SERVER: "1",
      // The development origin is allowed by the server itself; another interface port must be named.
      ...(distPort() === 1420 ? {} : { VELMORA_ALLOWED_ORIGINS: `http://localhost:${distPort()}` }),
      ...options.env,
    },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr?.setEncoding("utf8").on("data", (chunk: string) => {
    stderr += chunk;
  });
  const pid = child.pid;
  if (pid === undefined) throw new Error(`The archive server did not start: ${binary}`);

  const stop = async () => {
    if (!exited(child)) {
      process.kill(pid, "SIGTERM");
      if (!(await waitForExit(child, 5_000))) {
        process.kill(pid, "SIGKILL");
        await waitForExit(child, 5_000);
      }
    }
    await rm(scratch, { recursive: true, force: true });
  };

  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + (options.readyTimeoutMs ?? 20_000);
  for (;;) {
    if (exited(child)) {
      await stop();
      throw new Error(`The archive server ended before it answered (code ${child.exitCode}): ${stderr}`);
    }
    try {
      const answer = await fetch(`${base}/api/version`, { signal: AbortSignal.timeout(1_000) });
      if (answer.ok) break;
    } catch {
      // Not listening yet.
    }
    if (Date.now() > deadline) {
      await stop();
      throw new Error(`The archive server did not answer /api/version on port ${port}: ${stderr}`);
    }
    await sleep(100);
  }
  return { base, port, root, home, pid, stderr: () => stderr, stop };
}
