import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { extname, join, normalize, sep } from "node:path";
import { REPO_ROOT } from "./paths";

export interface ServeDistOptions {
  dir?: string;
  /** The document given for every path that is no file; index.html of `dir` when not given. */
  index?: string;
  port?: number;
  /** How long to wait for the port when another run still holds it, in milliseconds. */
  portWaitMs?: number;
}

export interface DistServer {
  url: string;
  close(): Promise<void>;
}

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".json": "application/json",
  ".ico": "image/x-icon",
};

/** The file under `dir` for a request path, or null for a path that leaves the folder. */
function fileFor(dir: string, urlPath: string): string | null {
  let decoded: string;
  try {
    decoded = decodeURIComponent(urlPath.split("?")[0]);
  } catch {
    return null;
  }
  const file = normalize(join(dir, decoded));
  return file === dir || file.startsWith(dir + sep) ? file : null;
}

async function isFile(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

function listen(server: Server, port: number): Promise<void> {
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, "localhost", () => {
      server.off("error", fail);
      done();
    });
  });
}

/** The interface's port: 1420, the server's development origin, unless VELMORA_E2E_DIST_PORT names another. */
export function distPort(): number {
  const chosen = Number(process.env.VELMORA_E2E_DIST_PORT);
  return Number.isInteger(chosen) && chosen > 0 ? chosen : 1420;
}

export async function serveDist(options: ServeDistOptions = {}): Promise<DistServer> {
  const dir = normalize(options.dir ?? join(REPO_ROOT, "dist"));
  const port = options.port ?? distPort();
  const index = options.index ?? join(dir, "index.html");
  if (!(await isFile(index))) throw new Error(`No built interface in ${dir}: run "npm run build" first.`);

  const server = createServer(async (request, response) => {
    const requested = fileFor(dir, request.url ?? "/");
    const file = requested && (await isFile(requested)) ? requested : index;
    response.writeHead(200, {
      "Content-Type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream",
      "Cache-Control": "no-store",
    });
    createReadStream(file).pipe(response);
  });

  const deadline = Date.now() + (options.portWaitMs ?? 60_000);
  for (;;) {
    try {
      await listen(server, port);
      break;
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "EADDRINUSE" || Date.now() > deadline) throw error;
      await new Promise((done) => setTimeout(done, 250));
    }
  }
  return {
    url: `http://localhost:${port}`,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
