// @vitest-environment node
import { setServerBase, getServerBaseSync } from "./discovery";
import { LOCKED_EVENT, SERVER_BASE_STORAGE_KEY, UNAUTHORIZED_EVENT } from "./keys";
import { ApiError } from "./errors";
import { apiRequest, filePreviewUrl, frameworkPreviewUrl, uploadForIngest } from "./request";
import { getSessionToken, setSessionToken } from "./session";
import {
  asCompatibleServer,
  resetBrowserState,
  startTestServer,
  type Handler,
  type RecordedRequest,
  type TestServer,
} from "./test-support";

const servers: TestServer[] = [];

async function serve(handler: Handler): Promise<TestServer> {
  const server = await startTestServer(handler);
  servers.push(server);
  return server;
}

/** A server that the connection already uses, without discovery. */
async function connectedServer(handler: Handler): Promise<TestServer> {
  const server = await serve(asCompatibleServer(handler));
  setServerBase(server.base);
  return server;
}

async function multipartFields(request: RecordedRequest): Promise<Array<[string, string]>> {
  const form = await new Response(new Uint8Array(request.body), {
    headers: { "content-type": String(request.headers["content-type"]) },
  }).formData();
  const fields: Array<[string, string]> = [];
  for (const [name, value] of form.entries()) {
    fields.push([name, typeof value === "string" ? value : `file:${value.name}:${await value.text()}`]);
  }
  return fields;
}

function recordEvents(): string[] {
  const seen: string[] = [];
  for (const name of [LOCKED_EVENT, UNAUTHORIZED_EVENT]) {
    window.addEventListener(name, () => seen.push(`${name} token=${getSessionToken() ?? "none"}`));
  }
  return seen;
}

beforeEach(() => resetBrowserState());
afterEach(async () => {
  await Promise.all(servers.splice(0).map((server) => server.close()));
  (globalThis as Record<string, unknown>).window = new EventTarget();
});

describe("session token", () => {
  it.each([null, undefined, ""])("is removed by setting %j", (empty) => {
    setSessionToken("abc");
    expect(getSessionToken()).toBe("abc");
    expect(sessionStorage.getItem("velmora.security.session")).toBe("abc");
    setSessionToken(empty);
    expect(getSessionToken()).toBeNull();
    expect(sessionStorage.getItem("velmora.security.session")).toBeNull();
  });
});

describe("apiRequest", () => {
  it("sends the JSON content type on a GET, and the session only when one is held", async () => {
    const server = await connectedServer(() => ({ body: { ok: true } }));
    await expect(apiRequest("/api/anything")).resolves.toEqual({ ok: true });
    setSessionToken("tok-1");
    await apiRequest("/api/anything", { method: "DELETE" });
    const [first, second] = server.calls();
    expect(first.method).toBe("GET");
    expect(first.headers["content-type"]).toBe("application/json");
    expect(first.headers).not.toHaveProperty("x-velmora-session");
    expect(second.method).toBe("DELETE");
    expect(second.headers["content-type"]).toBe("application/json");
    expect(second.headers["x-velmora-session"]).toBe("tok-1");
    expect(second.body.length).toBe(0);
  });

  it("keeps the caller's content type, replaces the caller's session and leaves multipart alone", async () => {
    const server = await connectedServer(() => ({ body: {} }));
    setSessionToken("held");
    await apiRequest("/api/a", {
      method: "POST",
      body: "plain",
      headers: { "content-type": "text/plain", "X-Velmora-Session": "forged" },
    });
    const form = new FormData();
    form.append("field", "value");
    await apiRequest("/api/b", { method: "POST", body: form });
    const [a, b] = server.calls();
    expect(a.headers["content-type"]).toBe("text/plain");
    expect(a.headers["x-velmora-session"]).toBe("held");
    expect(a.body.toString()).toBe("plain");
    expect(String(b.headers["content-type"])).toMatch(/^multipart\/form-data; boundary=/);
  });

  it.each([
    [500, "Internal Server Error", "boom", "500: boom", null],
    [409, "Conflict", '{"detail":"Already archived"}', '409: {"detail":"Already archived"}', "Already archived"],
    [409, "Conflict", '{"detail":"Name \\"a\\" taken"}', '409: {"detail":"Name \\"a\\" taken"}', 'Name "a" taken'],
    [422, "Unprocessable", '{"detail":{"message":"nested"}}', '422: {"detail":{"message":"nested"}}', null],
    [400, "Bad Request", "", "400: ", null],
  ])('turns a %i answer into "<status>: <text>"', async (status, statusText, body, message, detail) => {
    await connectedServer(() => ({ status, statusText, body }));
    const failure = await apiRequest("/api/x").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    // The name stays "Error": pages show the name of what they caught.
    expect(failure).toMatchObject({ name: "Error", message, status, detail });
  });

  it("uses the status text when the body cannot be read", async () => {
    await connectedServer(() => ({ status: 502, statusText: "Bad Gateway Here", breakBody: true }));
    await expect(apiRequest("/api/x")).rejects.toMatchObject({ message: "502: Bad Gateway Here", status: 502 });
  });

  it("fails with the parse error on a success that is not JSON, an empty one too", async () => {
    const server = await connectedServer(() => ({ body: "not json" }));
    await expect(apiRequest("/api/x")).rejects.toBeInstanceOf(SyntaxError);
    server.handle(() => ({ status: 200, body: "" }));
    await expect(apiRequest("/api/x")).rejects.toBeInstanceOf(SyntaxError);
  });

  it("fails with the fetch error when the server is gone, without rediscovery", async () => {
    const server = await connectedServer(() => ({ body: {} }));
    await server.close();
    servers.splice(servers.indexOf(server), 1);
    const error = await apiRequest("/api/x").catch((failure: unknown) => failure);
    expect(error).toBeInstanceOf(TypeError);
    expect((error as Error).message).toBe("fetch failed");
    expect(getServerBaseSync()).toBe(server.base);
  });

  it("lets a 404 stand when the forced discovery finds the same server", async () => {
    const server = await connectedServer(() => ({ status: 404, statusText: "Not Found", body: "no such item" }));
    await expect(apiRequest("/api/frameworks/detail?path=x")).rejects.toMatchObject({
      message: "404: no such item",
      status: 404,
    });
    expect(server.calls()).toHaveLength(1);
    expect(server.requests.filter((r) => r.url === "/api/version")).toHaveLength(1);
  });

  it("resends once to the server that a forced discovery finds after a 404", async () => {
    // The old server no longer answers the version probe, and answers 404 to everything.
    const old = await serve(() => ({ status: 404, body: "gone" }));
    const moved = await serve(asCompatibleServer(() => ({ body: { from: "moved" } })));
    setServerBase(old.base);
    localStorage.setItem(SERVER_BASE_STORAGE_KEY, moved.base);
    setSessionToken("tok");
    await expect(apiRequest("/api/items", { method: "POST", body: '{"a":1}' })).resolves.toEqual({ from: "moved" });
    const [resent] = moved.calls();
    expect(resent.method).toBe("POST");
    expect(resent.body.toString()).toBe('{"a":1}');
    expect(resent.headers["x-velmora-session"]).toBe("tok");
    expect(getServerBaseSync()).toBe(moved.base);
    await apiRequest("/api/later");
    expect(moved.calls().map((r) => r.url)).toEqual(["/api/items", "/api/later"]);
    expect(old.calls().map((r) => r.url)).toEqual(["/api/items"]);
  });

  it("resends only once even when the second server answers 404 too", async () => {
    const old = await serve(() => ({ status: 404, body: "gone" }));
    const moved = await serve(asCompatibleServer(() => ({ status: 404, body: "also gone" })));
    setServerBase(old.base);
    localStorage.setItem(SERVER_BASE_STORAGE_KEY, moved.base);
    await expect(apiRequest("/api/x")).rejects.toMatchObject({ message: "404: also gone", status: 404 });
    expect(moved.calls()).toHaveLength(1);
  });

  it.each([
    [423, LOCKED_EVENT],
    [401, UNAUTHORIZED_EVENT],
  ])("on %i drops the token and raises %s before the caller sees the failure", async (status, event) => {
    await connectedServer(() => ({ status, body: `{"detail":"status ${status}"}` }));
    setSessionToken("tok");
    const seen = recordEvents();
    const failure = await apiRequest("/api/x").catch((error: Error) => {
      seen.push(`failure ${error.message}`);
    });
    expect(failure).toBeUndefined();
    expect(seen).toEqual([`${event} token=none`, `failure ${status}: {"detail":"status ${status}"}`]);
  });

  it("keeps a token that was set while a rejected request was under way, and still raises the event", async () => {
    let release: () => void = () => undefined;
    const answered = new Promise<void>((resolve) => (release = resolve));
    const server = await connectedServer(async () => {
      await answered;
      return { status: 401, body: "session expired" };
    });
    setSessionToken("before-unlock");
    const seen = recordEvents();
    const pending = apiRequest("/api/x").catch((error: Error) => error.message);
    await vi.waitFor(() => expect(server.calls()).toHaveLength(1));
    expect(server.calls()[0].headers["x-velmora-session"]).toBe("before-unlock");
    setSessionToken("after-unlock");
    release();
    await expect(pending).resolves.toBe("401: session expired");
    expect(getSessionToken()).toBe("after-unlock");
    expect(seen).toEqual([`${UNAUTHORIZED_EVENT} token=after-unlock`]);
  });

  it("fails with discovery's message and sends nothing when no server is found", async () => {
    const { setDiscoveryTimer } = await import("./discovery");
    setDiscoveryTimer((callback, ms) => {
      if (ms === 500) queueMicrotask(callback);
      else callback();
      return () => undefined;
    });
    await expect(apiRequest("/api/status")).rejects.toThrow(/^No compatible VELM0\.RA backend is answering yet\./);
  });
});

describe("uploadForIngest", () => {
  const file = () => new File(["hello archive"], "note one.txt", { type: "text/plain" });

  it("sends the file alone when the hints are empty and no duplicate is allowed", async () => {
    const server = await connectedServer(() => ({ body: { job_id: "job-1" } }));
    await expect(uploadForIngest(file(), { context_hint: "", folder_hint: "" })).resolves.toEqual({ job_id: "job-1" });
    const [request] = server.calls();
    expect(request.method).toBe("POST");
    expect(request.url).toBe("/api/ingest");
    expect(request.headers).not.toHaveProperty("x-velmora-session");
    expect(String(request.headers["content-type"])).toMatch(/^multipart\/form-data; boundary=/);
    expect(await multipartFields(request)).toEqual([["file", "file:note one.txt:hello archive"]]);
  });

  it("sends every field in order with the session header", async () => {
    const server = await connectedServer(() => ({ body: { job_id: "job-2" } }));
    setSessionToken("tok");
    await uploadForIngest(file(), { context_hint: "taxes", folder_hint: "2024", allow_duplicate: true });
    const [request] = server.calls();
    expect(request.headers["x-velmora-session"]).toBe("tok");
    expect(await multipartFields(request)).toEqual([
      ["file", "file:note one.txt:hello archive"],
      ["context_hint", "taxes"],
      ["folder_hint", "2024"],
      ["allow_duplicate", "true"],
    ]);
  });

  it.each<[string, unknown, string]>([
    ["a text detail", { detail: "File type not supported" }, "File type not supported"],
    ["an empty text detail", { detail: "", message: "ignored" }, ""],
    ["a detail object", { detail: { message: "Vault is sealed" }, message: "ignored" }, "Vault is sealed"],
    ["a detail object without message", { detail: { message: "" }, message: "Top level" }, "Top level"],
    ["a top-level message", { message: "Disk full" }, "Disk full"],
    ["a body that is not JSON", "<html>oops</html>", "Ingest failed: 500"],
    ["a JSON body without any text", { error: "x" }, "Ingest failed: 500"],
  ])("takes the message from %s", async (_name, body, message) => {
    await connectedServer(() => ({ status: 500, body }));
    await expect(uploadForIngest(file())).rejects.toMatchObject({ name: "Error", message, status: 500 });
  });

  it("never rediscovers or resends after a 404", async () => {
    const server = await connectedServer(() => ({ status: 404, body: { detail: "No ingest here" } }));
    await expect(uploadForIngest(file())).rejects.toMatchObject({ message: "No ingest here", status: 404 });
    expect(server.calls()).toHaveLength(1);
    expect(server.requests.filter((r) => r.url === "/api/version")).toHaveLength(0);
  });

  it("drops the token and raises the lock event on 423", async () => {
    await connectedServer(() => ({ status: 423, body: { detail: "Vault locked" } }));
    setSessionToken("tok");
    const seen = recordEvents();
    await expect(uploadForIngest(file())).rejects.toMatchObject({ message: "Vault locked", status: 423 });
    expect(seen).toEqual([`${LOCKED_EVENT} token=none`]);
  });
});

describe("preview URLs", () => {
  it("form-encode the path and add the session only when one is held", async () => {
    const server = await connectedServer(() => ({ body: {} }));
    const path = "C:\\Archive\\my photo.jpg";
    await expect(frameworkPreviewUrl(path)).resolves.toBe(
      `${server.base}/api/frameworks/preview?path=C%3A%5CArchive%5Cmy+photo.jpg`,
    );
    setSessionToken("a b/c");
    await expect(filePreviewUrl(path)).resolves.toBe(
      `${server.base}/api/files/preview?path=C%3A%5CArchive%5Cmy+photo.jpg&session=a+b%2Fc`,
    );
  });
});
