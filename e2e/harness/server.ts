import { spawn, type ChildProcess } from "node:child_process";
import { closeSync, existsSync, openSync, readFileSync, rmSync, writeSync } from "node:fs";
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

function isAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return (error as NodeJS.ErrnoException).code === "EPERM";
  }
}

// The server binds with SO_REUSEPORT, so two servers started on one port at once both listen and
// the kernel splits the connections between them. Runs of these tests on one machine therefore
// claim a port through a lock file before they probe it; the claim is the running process's.
const portLock = (port: number) => join(tmpdir(), `velmora-e2e-port-${port}.lock`);

function claimPort(port: number): boolean {
  const lock = portLock(port);
  for (let attempt = 0; attempt < 2; attempt += 1) {
    try {
      const fd = openSync(lock, "wx");
      writeSync(fd, String(process.pid));
      closeSync(fd);
      return true;
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "EEXIST") throw error;
      let holder = NaN;
      try {
        holder = Number(readFileSync(lock, "utf8"));
      } catch {
        continue; // released meanwhile
      }
      // An empty lock is being written by its holder.
      if (!Number.isInteger(holder) || holder <= 0 || isAlive(holder)) return false;
      rmSync(lock, { force: true }); // left by a run that ended without releasing it
    }
  }
  return false;
}

function releasePort(port: number): void {
  try {
    if (Number(readFileSync(portLock(port), "utf8")) === process.pid) rmSync(portLock(port), { force: true });
  } catch {
    // Not held.
  }
}

/** A port of the range that no other run has claimed and nothing listens on; it is claimed. */
async function claimFreeServerPort(): Promise<number> {
  for (let port = SERVER_PORTS.first; port <= SERVER_PORTS.last; port += 1) {
    if (!claimPort(port)) continue;
    if ((await portIsFree(port, "127.0.0.1")) && (await portIsFree(port, "::1").catch(() => true))) return port;
    releasePort(port);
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

/** Another server holds the port, or answered on it and would share its connections with ours. */
class PortShared extends Error {}

export async function startServer(options: StartServerOptions = {}): Promise<TestServer> {
  const binary = serverBinary();
  if (!existsSync(binary)) throw new Error(`The archive server is not built: ${binary}`);
  for (let attempt = 1; ; attempt += 1) {
    const port = await claimFreeServerPort();
    try {
      return await startOn(binary, port, options);
    } catch (error) {
      releasePort(port);
      if (!(error instanceof PortShared) || attempt === 5) throw error;
    }
  }
}

async function startOn(binary: string, port: number, options: StartServerOptions): Promise<TestServer> {
  const scratch = await mkdtemp(join(tmpdir(), "velmora-e2e-"));
  const root = join(scratch, "root");
  const home = join(scratch, "home");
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
  if (pid === undefined) {
    await rm(scratch, { recursive: true, force: true });
    throw new Error(`The archive server did not start: ${binary}`);
  }

  const end = async () => {
    if (!exited(child)) {
      process.kill(pid, "SIGTERM");
      if (!(await waitForExit(child, 5_000))) {
        process.kill(pid, "SIGKILL");
        await waitForExit(child, 5_000);
      }
    }
    await rm(scratch, { recursive: true, force: true });
  };
  const stop = async () => {
    await end();
    releasePort(port);
  };

  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + (options.readyTimeoutMs ?? 20_000);
  for (;;) {
    if (exited(child)) {
      await end();
      const message = `The archive server ended before it answered (code ${child.exitCode}): ${stderr}`;
      // A server started on the port since it was probed holds it.
      throw /port \d+ on 127\.0\.0\.1 is not available/.test(stderr) ? new PortShared(message) : new Error(message);
    }
    let answeredRoot: string | null = null;
    try {
      const answer = await fetch(`${base}/api/version`, { signal: AbortSignal.timeout(1_000) });
      if (answer.ok) answeredRoot = ((await answer.json()) as { app_root?: string }).app_root ?? "";
    } catch {
      // Not listening yet.
    }
    if (answeredRoot === root) break;
    if (answeredRoot !== null) {
      await end();
      throw new PortShared(`Another archive server answers on port ${port} (data in ${answeredRoot}).`);
    }
    if (Date.now() > deadline) {
      await end();
      throw new Error(`The archive server did not answer /api/version on port ${port}: ${stderr}`);
    }
    await sleep(100);
  }
  return { base, port, root, home, pid, stderr: () => stderr, stop };
}
