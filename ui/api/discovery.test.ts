// @vitest-environment node
import {
  ARCHIVIST_CHAT_FEATURE,
  buildCandidateList,
  CANDIDATE_PORTS,
  DEFAULT_SERVER_URL,
  describeNoCompatibleServer,
  getServerBaseSync,
  isCompatibleBuild,
  probeVersion,
  REQUIRED_BUILD_ID,
  REQUIRED_FEATURES,
  resolveServerBase,
  scoreCandidate,
  setDiscoveryTimer,
  setServerBase,
  type ScheduleTimer,
} from "./discovery";
import { SERVER_BASE_STORAGE_KEY } from "./keys";
import type { VersionRecord } from "./records";
import { asCompatibleServer, resetBrowserState, startTestServer, type TestServer } from "./test-support";

const ALL_FEATURES = [ARCHIVIST_CHAT_FEATURE, ...REQUIRED_FEATURES];

beforeEach(() => resetBrowserState());

describe("constants", () => {
  it("probes the 52 host ports and demands 39 features besides the chat", () => {
    expect(CANDIDATE_PORTS).toHaveLength(52);
    expect(CANDIDATE_PORTS[0]).toBe(7474);
    expect(CANDIDATE_PORTS[51]).toBe(7525);
    expect(REQUIRED_FEATURES).toHaveLength(39);
    expect(new Set(REQUIRED_FEATURES).size).toBe(39);
    expect(REQUIRED_FEATURES).not.toContain(ARCHIVIST_CHAT_FEATURE);
    expect(REQUIRED_FEATURES[0]).toBe("archivist_core_intents");
    expect(REQUIRED_FEATURES[38]).toBe("brannoch_brand_scaffold");
    expect(DEFAULT_SERVER_URL).toBe("http://localhost:7474");
  });
});

describe("buildCandidateList", () => {
  it.each([
    [
      "nothing stored",
      null,
      104,
      ["http://localhost:7474", "http://127.0.0.1:7474", "http://127.0.0.1:7475", "http://localhost:7475"],
    ],
    ["an empty stored text", "", 104, ["http://localhost:7474", "http://127.0.0.1:7474"]],
    [
      "the 127.0.0.1 address of 7474",
      "http://127.0.0.1:7474",
      104,
      ["http://127.0.0.1:7474", "http://localhost:7474", "http://127.0.0.1:7475"],
    ],
    ["the default", "http://localhost:7474", 104, ["http://localhost:7474", "http://127.0.0.1:7474"]],
    [
      "an address outside the range",
      "http://nas.local:9000/",
      105,
      ["http://nas.local:9000", "http://localhost:7474", "http://127.0.0.1:7474"],
    ],
  ])("with %s", (_name, stored, count, head) => {
    const list = buildCandidateList(stored);
    expect(list).toHaveLength(count);
    expect(list.slice(0, head.length)).toEqual(head);
    expect(list[list.length - 1]).toBe("http://localhost:7525");
  });
});

describe("isCompatibleBuild", () => {
  const without = (key: string) => ALL_FEATURES.filter((feature) => feature !== key);
  it.each<[string, VersionRecord | null, boolean]>([
    ["the right build with every feature", { build_id: REQUIRED_BUILD_ID, features: ALL_FEATURES }, true],
    ["extra features", { build_id: REQUIRED_BUILD_ID, features: [...ALL_FEATURES, "later_feature"] }, true],
    ["no archivist chat", { build_id: REQUIRED_BUILD_ID, features: without(ARCHIVIST_CHAT_FEATURE) }, false],
    ["one required key missing", { build_id: REQUIRED_BUILD_ID, features: without("temporal_anchor_v1") }, false],
    ["another build", { build_id: "20250101-old", features: ALL_FEATURES }, false],
    ["no features", { build_id: REQUIRED_BUILD_ID }, false],
    ["no record", null, false],
  ])("%s", (_name, version, expected) => {
    expect(isCompatibleBuild(version)).toBe(expected);
  });
});

describe("scoreCandidate", () => {
  const roaming = "C:\\Users\\Ann\\AppData\\Roaming\\com.velmora.desktop";
  it.each<[string, string, VersionRecord, Parameters<typeof scoreCandidate>[2], string | null, number]>([
    [
      "a managed server in roaming data at the stored address",
      "http://127.0.0.1:7474",
      { managed_server: true, app_root: roaming, settings_path: `${roaming}\\settings.json` },
      { indexed: 120 },
      "http://127.0.0.1:7474/",
      4962,
    ],
    ["managed, 127.0.0.1", "http://127.0.0.1:7474", { managed_server: true }, null, null, 3002],
    ["managed, loopback name", "http://localhost:7474", { managed_server: true }, null, null, 3000],
    ["unmanaged at the stored address", "http://localhost:7480", {}, { indexed: 3 }, "http://localhost:7480", -47],
    ["unmanaged elsewhere", "http://localhost:7481", {}, { indexed: 3 }, "http://localhost:7480", 3],
    [
      "unmanaged best case at the stored address",
      "http://127.0.0.1:7480",
      { app_root: roaming, settings_path: roaming },
      { indexed: 9999 },
      "http://127.0.0.1:7480",
      2252,
    ],
    ["a git frameworks folder", "http://localhost:7474", { app_root: "/home/dev/git/frameworks" }, null, null, -900],
    [
      "the status root stands in for a missing app root",
      "http://localhost:7474",
      {},
      { frameworks_root: "/x/com.velmora.desktop/lib" },
      null,
      1200,
    ],
    [
      "an empty app root does not fall through",
      "http://localhost:7474",
      { app_root: "" },
      { frameworks_root: "/x/com.velmora.desktop" },
      null,
      0,
    ],
    [
      "upper-case paths compare in lower case",
      "http://localhost:7474",
      { settings_path: "D:\\APPDATA\\ROAMING\\COM.VELMORA.DESKTOP" },
      null,
      null,
      1500,
    ],
  ])("%s", (_name, base, version, status, stored, expected) => {
    expect(scoreCandidate(base, version, status, stored)).toBe(expected);
  });
});

describe("describeNoCompatibleServer", () => {
  const tail = "Close older VELM0.RA windows if one is still running, then relaunch this build.";

  it("says that nothing answered and lists all 39 keys", () => {
    expect(describeNoCompatibleServer([])).toBe(
      "No compatible VELM0.RA backend is answering yet. No /api/version endpoint responded on the local ports. " +
        `This UI requires build ${REQUIRED_BUILD_ID} with ${REQUIRED_FEATURES.join(", ")}. ${tail}`,
    );
  });

  it("lists each answered server and only the keys none of them offers", () => {
    const offered = REQUIRED_FEATURES.slice(2);
    const text = describeNoCompatibleServer([
      { base: "http://127.0.0.1:7474", version: { build_id: "old-build", features: offered.slice(0, 10) } },
      { base: "http://localhost:7475", version: { build_id: "", features: offered.slice(10) } },
      { base: "http://localhost:7476", version: {} },
    ]);
    expect(text).toBe(
      "No compatible VELM0.RA backend is answering yet. " +
        "Found: http://127.0.0.1:7474 (old-build), http://localhost:7475 (unknown build), http://localhost:7476 (unknown build). " +
        `This UI requires build ${REQUIRED_BUILD_ID} with archivist_core_intents, windows_account_binding. ${tail}`,
    );
  });

  it("ends with the current feature set when only the chat is missing", () => {
    const text = describeNoCompatibleServer([
      { base: "http://127.0.0.1:7474", version: { build_id: REQUIRED_BUILD_ID, features: [...REQUIRED_FEATURES] } },
    ]);
    expect(text).toContain(`This UI requires build ${REQUIRED_BUILD_ID} with the current feature set. ${tail}`);
  });
});

describe("server base", () => {
  it("falls back from memory to storage to the default", () => {
    expect(getServerBaseSync()).toBe(DEFAULT_SERVER_URL);
    localStorage.setItem(SERVER_BASE_STORAGE_KEY, "");
    expect(getServerBaseSync()).toBe("");
    setServerBase("http://nas.local:9000//");
    expect(getServerBaseSync()).toBe("http://nas.local:9000/");
    expect(localStorage.getItem(SERVER_BASE_STORAGE_KEY)).toBe("http://nas.local:9000/");
  });

  it("uses a base set by hand without any discovery", async () => {
    setServerBase("http://nas.local:9000/");
    await expect(resolveServerBase()).resolves.toBe("http://nas.local:9000");
  });
});

describe("probes", () => {
  let server: TestServer;
  afterEach(() => server.close());

  it.each([
    ["a 404", { status: 404, body: { build_id: "x" } }],
    ["a body that is not JSON", { body: "<html>hello</html>" }],
  ])("count %s as no answer", async (_name, reply) => {
    server = await startTestServer(() => reply);
    await expect(probeVersion(server.base)).resolves.toBeNull();
  });

  it("send no session and bypass the cache", async () => {
    server = await startTestServer(() => ({ body: { build_id: "b" } }));
    sessionStorage.setItem("velmora.security.session", "secret-token");
    await expect(probeVersion(server.base)).resolves.toEqual({ build_id: "b" });
    expect(server.requests[0].headers["x-velmora-session"]).toBeUndefined();
    expect(server.requests[0].headers["cache-control"]).toBe("no-cache");
  });

  it("give up after the time limit, also while the body is still coming", async () => {
    const delays: number[] = [];
    setDiscoveryTimer((callback, ms) => {
      delays.push(ms);
      const handle = setTimeout(callback, 50);
      return () => clearTimeout(handle);
    });
    server = await startTestServer(() => new Promise(() => undefined));
    await expect(probeVersion(server.base)).resolves.toBeNull();
    expect(delays).toEqual([900]);
  });
});

describe("discovery", () => {
  const servers: TestServer[] = [];
  afterEach(async () => {
    vi.restoreAllMocks();
    await Promise.all(servers.splice(0).map((server) => server.close()));
  });
  async function serve(handler: Parameters<typeof startTestServer>[0]): Promise<TestServer> {
    const server = await startTestServer(handler);
    servers.push(server);
    return server;
  }
  /** Probes time out at once and pauses end at once; records the delays asked for. */
  function instantTimer(delays: number[]): ScheduleTimer {
    return (callback, ms) => {
      delays.push(ms);
      if (ms === 500) queueMicrotask(callback);
      else callback();
      return () => undefined;
    };
  }

  it("chooses the compatible server at the stored address and remembers it", async () => {
    const server = await serve(asCompatibleServer(() => ({ body: {} })));
    localStorage.setItem(SERVER_BASE_STORAGE_KEY, `${server.base}/`);
    await expect(resolveServerBase()).resolves.toBe(server.base);
    expect(localStorage.getItem(SERVER_BASE_STORAGE_KEY)).toBe(server.base);
    expect(getServerBaseSync()).toBe(server.base);
    expect(server.requests.map((r) => r.url)).toEqual(["/api/version", "/api/status"]);
  });

  it("shares one discovery among callers and probes again only when forced", async () => {
    const server = await serve(asCompatibleServer(() => ({ body: {} })));
    localStorage.setItem(SERVER_BASE_STORAGE_KEY, server.base);
    const results = await Promise.all([resolveServerBase(), resolveServerBase(), resolveServerBase()]);
    expect(results).toEqual([server.base, server.base, server.base]);
    await resolveServerBase();
    expect(server.requests.filter((r) => r.url === "/api/version")).toHaveLength(1);
    await resolveServerBase(true);
    expect(server.requests.filter((r) => r.url === "/api/version")).toHaveLength(2);
  });

  it("keeps the cached base for other callers while a forced discovery runs", async () => {
    const server = await serve(asCompatibleServer(() => ({ body: {} })));
    setServerBase(server.base);
    const forced = resolveServerBase(true);
    await expect(resolveServerBase()).resolves.toBe(server.base);
    await expect(forced).resolves.toBe(server.base);
  });

  it("lets later callers join a forced discovery while earlier ones keep theirs", async () => {
    const server = await serve(asCompatibleServer(() => ({ body: {} })));
    localStorage.setItem(SERVER_BASE_STORAGE_KEY, server.base);
    const first = resolveServerBase();
    const forced = resolveServerBase(true);
    expect(forced).not.toBe(first);
    expect(resolveServerBase()).toBe(forced);
    await expect(Promise.all([first, forced])).resolves.toEqual([server.base, server.base]);
    expect(server.requests.filter((r) => r.url === "/api/version")).toHaveLength(2);
  });

  it("gives up after 120 rounds, forgets the address and says what it found", async () => {
    localStorage.setItem(SERVER_BASE_STORAGE_KEY, "http://127.0.0.1:9");
    setServerBase("http://127.0.0.1:9");
    const delays: number[] = [];
    setDiscoveryTimer(instantTimer(delays));
    const failure = resolveServerBase(true);
    await expect(failure).rejects.toThrow(describeNoCompatibleServer([]));
    expect(delays.filter((ms) => ms === 500)).toHaveLength(120);
    expect(delays.filter((ms) => ms === 900)).toHaveLength(120 * 105);
    expect(localStorage.getItem(SERVER_BASE_STORAGE_KEY)).toBeNull();
    expect(getServerBaseSync()).toBe(DEFAULT_SERVER_URL);
  });

  it("fails every joined caller with the same error, and starts anew on the next call", async () => {
    setDiscoveryTimer(instantTimer([]));
    const first = resolveServerBase();
    const second = resolveServerBase();
    const [a, b] = await Promise.allSettled([first, second]);
    expect(a.status).toBe("rejected");
    expect(b).toEqual(a);
    const server = await serve(asCompatibleServer(() => ({ body: {} })));
    setDiscoveryTimer(null);
    localStorage.setItem(SERVER_BASE_STORAGE_KEY, server.base);
    await expect(resolveServerBase()).resolves.toBe(server.base);
  });

  it("lists a server that answered only in an early round, with its last record", async () => {
    let answers = 0;
    const server = await serve((request) => {
      if (request.url !== "/api/version") return { status: 404, body: "" };
      answers += 1;
      return answers <= 2 ? { body: { build_id: `old-${answers}`, features: [] } } : { status: 404, body: "" };
    });
    localStorage.setItem(SERVER_BASE_STORAGE_KEY, server.base);
    // Only the test server answers: a real archive server on this machine's ports must not be found.
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, "fetch").mockImplementation((input, init) =>
      String(input instanceof Request ? input.url : input).startsWith(server.base)
        ? realFetch(input, init)
        : Promise.reject(new TypeError("fetch failed")),
    );
    // Pauses end at once. Probes keep their real limit for two rounds, so the test server can
    // answer, and time out at once after that.
    let pauses = 0;
    setDiscoveryTimer((callback, ms) => {
      if (ms === 500) pauses += 1;
      if (ms === 900 && pauses >= 2) {
        callback();
        return () => undefined;
      }
      const handle = setTimeout(callback, ms === 500 ? 0 : ms);
      return () => clearTimeout(handle);
    });
    const error = await resolveServerBase().then(
      () => null,
      (failure: Error) => failure,
    );
    expect(error?.message).toMatch(/^No compatible VELM0\.RA backend is answering yet\. Found: /);
    expect(error?.message).toContain(`Found: ${server.base} (old-2)`);
    expect(answers).toBe(2);
    expect(pauses).toBe(120);
  });
});
