// Test support: a real local HTTP server that records what it receives, and the browser globals
// (storage, window events) that a Node test environment lacks.
import { createServer, type IncomingHttpHeaders, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { REQUIRED_BUILD_ID, REQUIRED_FEATURES, resetDiscoveryState, setDiscoveryTimer } from "./discovery";
import type { VersionRecord } from "./records";

class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    this.items.set(key, String(value));
  }
}

/** Gives a Node test fresh storages and a window that dispatches events; resets discovery. */
export function resetBrowserState(): void {
  const globals = globalThis as Record<string, unknown>;
  globals.localStorage = new MemoryStorage();
  globals.sessionStorage = new MemoryStorage();
  if (!globals.window) globals.window = new EventTarget();
  resetDiscoveryState();
  setDiscoveryTimer(null);
}

export interface RecordedRequest {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: Buffer;
}

export interface Reply {
  status?: number;
  statusText?: string;
  headers?: Record<string, string>;
  /** An object is sent as JSON; a text as it is. */
  body?: unknown;
  /** Sends the head and part of the body, then drops the connection. */
  breakBody?: boolean;
}

export type Handler = (request: RecordedRequest) => Reply | Promise<Reply>;

export interface TestServer {
  base: string;
  requests: RecordedRequest[];
  /** The requests other than discovery's probes, which alone carry no content type. */
  calls(): RecordedRequest[];
  handle(handler: Handler): void;
  close(): Promise<void>;
}

export function compatibleVersion(extra: Partial<VersionRecord> = {}): VersionRecord {
  return {
    build_id: REQUIRED_BUILD_ID,
    features: ["archivist_chat", ...REQUIRED_FEATURES],
    managed_server: true,
    // A root that earns every bonus, so a stray server on the probed ports never outscores it.
    app_root: "/home/tester/AppData/Roaming/com.velmora.desktop",
    settings_path: "/home/tester/AppData/Roaming/com.velmora.desktop/settings.json",
    ...extra,
  };
}

/** A handler that answers the probes as a compatible server and everything else with `rest`. */
export function asCompatibleServer(rest: Handler, version: VersionRecord = compatibleVersion()): Handler {
  return (request) => {
    if (request.url === "/api/version") return { body: version };
    if (request.url === "/api/status") return { body: { indexed: 500 } };
    return rest(request);
  };
}

function send(response: ServerResponse, reply: Reply): void {
  const isText = typeof reply.body === "string";
  const payload = reply.body === undefined ? "" : isText ? (reply.body as string) : JSON.stringify(reply.body);
  const headers = { "Content-Type": isText ? "text/plain" : "application/json", ...reply.headers };
  if (reply.breakBody) {
    response.writeHead(reply.status ?? 200, reply.statusText, { ...headers, "Content-Length": "1000" });
    response.write("partial", () => response.socket?.destroy());
    return;
  }
  response.writeHead(reply.status ?? 200, reply.statusText, headers);
  response.end(payload);
}

export async function startTestServer(handler: Handler = () => ({ body: {} })): Promise<TestServer> {
  let current = handler;
  const requests: RecordedRequest[] = [];
  const server = createServer((incoming: IncomingMessage, response: ServerResponse) => {
    const chunks: Buffer[] = [];
    incoming.on("data", (chunk: Buffer) => chunks.push(chunk));
    incoming.on("end", () => {
      const request: RecordedRequest = {
        method: incoming.method ?? "",
        url: incoming.url ?? "",
        headers: incoming.headers,
        body: Buffer.concat(chunks),
      };
      requests.push(request);
      Promise.resolve(current(request)).then(
        (reply) => send(response, reply),
        () => send(response, { status: 500, body: "handler failed" }),
      );
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    base: `http://127.0.0.1:${port}`,
    requests,
    calls: () => requests.filter((r) => r.headers["content-type"] !== undefined),
    handle(next) {
      current = next;
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
