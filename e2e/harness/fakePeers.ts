// Outside peers the archive server talks to, faked on ephemeral loopback ports: an OAuth provider
// with its account and file answers, hosted model vendors, an Ollama runtime and OpenAI-shaped edge
// runtimes. Each records what it received, so a test can say which key reached which peer.
import { createServer, type IncomingHttpHeaders } from "node:http";
import type { AddressInfo } from "node:net";

export interface PeerRequest {
  method: string;
  /** The path with its query. */
  url: string;
  headers: IncomingHttpHeaders;
  body: string;
}

export interface PeerAnswer {
  status?: number;
  headers?: Record<string, string>;
  /** An object goes as JSON. */
  body?: unknown;
}

export interface FakePeer {
  /** `http://127.0.0.1:PORT`, as `VELMORA_ENDPOINT_<ID>` takes it. */
  base: string;
  requests: PeerRequest[];
  close(): Promise<void>;
}

export async function startFakePeer(answer: (request: PeerRequest) => PeerAnswer): Promise<FakePeer> {
  const requests: PeerRequest[] = [];
  const server = createServer((incoming, response) => {
    const chunks: Buffer[] = [];
    incoming.on("data", (chunk: Buffer) => chunks.push(chunk));
    incoming.on("end", () => {
      const request: PeerRequest = {
        method: incoming.method ?? "",
        url: incoming.url ?? "",
        headers: incoming.headers,
        body: Buffer.concat(chunks).toString("utf8"),
      };
      requests.push(request);
      const reply = answer(request);
      const text = typeof reply.body === "string" ? reply.body : JSON.stringify(reply.body ?? {});
      response.writeHead(reply.status ?? 200, { "Content-Type": "application/json", ...reply.headers });
      response.end(text);
    });
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  return {
    base: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

const pathOf = (url: string) => url.split("?")[0];

export interface OAuthAccount {
  email: string;
  name: string;
  files: string[];
}

/**
 * Google's sign-in, token, account, Drive listing and revocation on one port (paths as Google's):
 * the sign-in page sends the browser straight back to the redirect address with a code.
 */
export function startFakeGoogle(account: OAuthAccount): Promise<FakePeer> {
  return startFakePeer((request) => {
    const path = pathOf(request.url);
    if (path === "/o/oauth2/v2/auth") {
      const query = new URL(request.url, "http://peer").searchParams;
      const back = new URL(query.get("redirect_uri") ?? "");
      back.searchParams.set("code", "fake-code");
      back.searchParams.set("state", query.get("state") ?? "");
      return { status: 302, headers: { Location: back.toString(), "Content-Type": "text/plain" }, body: "" };
    }
    if (path === "/token")
      return { body: { access_token: "fake-access", refresh_token: "fake-refresh", expires_in: 3600 } };
    if (path === "/v1/userinfo") return { body: { email: account.email, name: account.name } };
    if (path === "/drive/v3/files") {
      return { body: { files: account.files.map((name, i) => ({ id: `f${i}`, name, mimeType: "text/plain" })) } };
    }
    if (path === "/revoke") return { body: {} };
    return { status: 404, body: { error: "not found" } };
  });
}

/** An OpenAI-shaped runtime (a vendor under /v1, or an edge runtime) offering `models`. */
export function startFakeOpenAiShaped(models: string[]): Promise<FakePeer> {
  return startFakePeer((request) => {
    const path = pathOf(request.url);
    if (path === "/v1/models") return { body: { data: models.map((id) => ({ id, object: "model" })) } };
    if (path === "/v1/chat/completions") {
      return { body: { choices: [{ message: { role: "assistant", content: "pong" } }] } };
    }
    return { status: 404, body: { error: { message: "not found" } } };
  });
}

/** Anthropic's model list and messages. */
export function startFakeClaude(models: string[]): Promise<FakePeer> {
  return startFakePeer((request) => {
    const path = pathOf(request.url);
    if (path === "/v1/models") return { body: { data: models.map((id) => ({ id })) } };
    if (path === "/v1/messages") return { body: { content: [{ type: "text", text: "pong" }] } };
    return { status: 404, body: { error: { message: "not found" } } };
  });
}

/** An Ollama runtime listing `models`. */
export function startFakeOllama(models: string[]): Promise<FakePeer> {
  return startFakePeer((request) => {
    if (pathOf(request.url) === "/api/tags") return { body: { models: models.map((name) => ({ name })) } };
    return { status: 404, body: { error: "not found" } };
  });
}

/** The `Authorization` headers a peer received. */
export const authorizations = (peer: FakePeer) =>
  peer.requests.map((request) => request.headers.authorization).filter((value) => value !== undefined);
