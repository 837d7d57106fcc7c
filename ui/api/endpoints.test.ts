// @vitest-environment node
import { setServerBase } from "./discovery";
import * as api from "./endpoints";
import type { ChatHistoryEntry, ConsentRequest, MeaningRecord } from "./records";
import { DEFAULT_CATEGORIES } from "./settings";
import { asCompatibleServer, resetBrowserState, startTestServer, type TestServer } from "./test-support";

let server: TestServer;

beforeAll(async () => {
  server = await startTestServer(asCompatibleServer(() => ({ body: { ok: true } })));
});
afterAll(() => server.close());
beforeEach(() => {
  resetBrowserState();
  setServerBase(server.base);
  server.requests.length = 0;
});

const meaning: MeaningRecord = {
  significance_state: "durable",
  functional_role: "evidence",
  relevance_horizon: "long_term",
  emotional_valence: "neutral",
  emotional_intensity: 4,
  user_notes: "",
  user_confirmed: true,
  linked_entities: [],
  extra_member: "travels back",
};
const history = (count: number): ChatHistoryEntry[] =>
  Array.from({ length: count }, (_, index) => ({
    role: index % 2 ? "assistant" : "user",
    text: `turn ${index}`,
    at: "2026-01-01T00:00:00.000Z",
  }));
const consentRequest: ConsentRequest = { id: "c1", label: "Create folder", detail: "taxes/2024", extra: 7 };

type Row = [string, () => Promise<unknown>, string, string, unknown?];

// Every endpoint function with the exact request it must send.
const rows: Row[] = [
  ["getStatus", () => api.getStatus(), "GET", "/api/status"],
  ["getSettings", () => api.getSettings(), "GET", "/api/settings"],
  [
    "saveSettings",
    () => api.saveSettings({ categories: ["legal"] }),
    "PUT",
    "/api/settings",
    { categories: ["legal"] },
  ],
  ["getSecurityStatus", () => api.getSecurityStatus(), "GET", "/api/security/status"],
  [
    "enrollVault",
    () => api.enrollVault({ passphrase: " pass ", auto_lock_minutes: 10 }),
    "POST",
    "/api/security/enroll",
    { passphrase: " pass ", auto_lock_minutes: 10 },
  ],
  ["unlockVault", () => api.unlockVault({ passphrase: "pw" }), "POST", "/api/security/unlock", { passphrase: "pw" }],
  ["lockVault", () => api.lockVault(), "POST", "/api/security/lock"],
  [
    "saveSecuritySettings",
    () => api.saveSecuritySettings({ auto_lock_minutes: 5 }),
    "PUT",
    "/api/security/settings",
    { auto_lock_minutes: 5 },
  ],
  ["getSecurityCapabilities", () => api.getSecurityCapabilities(), "GET", "/api/security/capabilities"],
  [
    "bindLocalAccount without a body",
    () => api.bindLocalAccount(),
    "POST",
    "/api/account/local/bind",
    { force_display_name: true },
  ],
  [
    "bindLocalAccount with a body",
    () => api.bindLocalAccount({ force_display_name: false }),
    "POST",
    "/api/account/local/bind",
    { force_display_name: false },
  ],
  ["enrollTotp", () => api.enrollTotp(), "POST", "/api/security/totp/enroll"],
  [
    "verifyTotpEnrollment",
    () => api.verifyTotpEnrollment({ secret: "S", code: " 123456" }),
    "POST",
    "/api/security/totp/verify-enroll",
    { secret: "S", code: " 123456" },
  ],
  ["removeTotp", () => api.removeTotp(), "DELETE", "/api/security/totp"],
  [
    "getWebAuthnChallenge",
    () => api.getWebAuthnChallenge({ kind: "windows_hello", purpose: "assert" }),
    "POST",
    "/api/security/webauthn/challenge",
    { kind: "windows_hello", purpose: "assert" },
  ],
  [
    "registerWebAuthn",
    () =>
      api.registerWebAuthn({
        kind: "fido2",
        credential_id: "abc_-",
        client_data_json: "eyJ0",
        attestation_object: "o2Nm",
      }),
    "POST",
    "/api/security/webauthn/register",
    { kind: "fido2", credential_id: "abc_-", client_data_json: "eyJ0", attestation_object: "o2Nm" },
  ],
  [
    "clearWebAuthn",
    () => api.clearWebAuthn({ kind: "windows_hello" }),
    "POST",
    "/api/security/webauthn/clear",
    { kind: "windows_hello" },
  ],
  [
    "checkPresence (assertion)",
    () =>
      api.checkPresence({
        kind: "fido2",
        credential_id: "abc",
        client_data_json: "eyJ0",
        authenticator_data: "SZYN",
        signature: "MEUC",
      }),
    "POST",
    "/api/security/presence/check",
    { kind: "fido2", credential_id: "abc", client_data_json: "eyJ0", authenticator_data: "SZYN", signature: "MEUC" },
  ],
  [
    "checkPresence",
    () => api.checkPresence({ kind: "external", provider: "google" }),
    "POST",
    "/api/security/presence/check",
    { kind: "external", provider: "google" },
  ],
  ["listProviders", () => api.listProviders(), "GET", "/api/providers"],
  [
    "listProviderModels",
    () => api.listProviderModels({ provider: "edge", edge_base_url: "http://localhost:1234/v1" }),
    "POST",
    "/api/providers/models",
    { provider: "edge", edge_base_url: "http://localhost:1234/v1" },
  ],
  [
    "testProvider",
    () => api.testProvider({ provider: "openai", model: "m" }),
    "POST",
    "/api/providers/test",
    { provider: "openai", model: "m" },
  ],
  ["listOllamaModels", () => api.listOllamaModels(), "GET", "/api/ollama/models"],
  ["getOllamaDiagnostics", () => api.getOllamaDiagnostics(), "GET", "/api/ollama/diagnostics"],
  ["getContinuity", () => api.getContinuity(), "GET", "/api/continuity"],
  ["exportContinuityManifest", () => api.exportContinuityManifest(), "POST", "/api/continuity/manifest/export"],
  ["listConnectors", () => api.listConnectors(), "GET", "/api/connectors"],
  [
    "saveConnector without a secret",
    () => api.saveConnector("google", { enabled: true, client_id: "id", scopes: ["a", "b"] }),
    "PUT",
    "/api/connectors/google",
    { enabled: true, client_id: "id", scopes: ["a", "b"] },
  ],
  [
    "getConnectorAuthUrl without a body",
    () => api.getConnectorAuthUrl("dropbox"),
    "POST",
    "/api/connectors/dropbox/auth-url",
    {},
  ],
  [
    "getConnectorAuthUrl with a purpose",
    () => api.getConnectorAuthUrl("google", { purpose: "account" }),
    "POST",
    "/api/connectors/google/auth-url",
    { purpose: "account" },
  ],
  ["probeConnector", () => api.probeConnector("google"), "POST", "/api/connectors/google/probe"],
  ["disconnectConnector", () => api.disconnectConnector("dropbox"), "POST", "/api/connectors/dropbox/disconnect"],
  ["listFrameworks without options", () => api.listFrameworks(), "GET", "/api/frameworks"],
  ["listFrameworks with a zero limit", () => api.listFrameworks({ limit: 0 }), "GET", "/api/frameworks"],
  ["listFrameworks with limit 30", () => api.listFrameworks({ limit: 30 }), "GET", "/api/frameworks?limit=30"],
  [
    "listFrameworks in table order",
    () => api.listFrameworks({ offset: 5, limit: 200, category: "projects", context: "" }),
    "GET",
    "/api/frameworks?category=projects&limit=200&offset=5",
  ],
  [
    "listFrameworks with a context",
    () => api.listFrameworks({ context: "cognitive whitepapers" }),
    "GET",
    "/api/frameworks?context=cognitive+whitepapers",
  ],
  [
    "searchFrameworks with two words",
    () => api.searchFrameworks("tax return"),
    "GET",
    "/api/frameworks/search?q=tax+return",
  ],
  [
    "searchFrameworks with a category",
    () => api.searchFrameworks(" a&b ", "reference"),
    "GET",
    "/api/frameworks/search?q=+a%26b+&category=reference",
  ],
  ["searchFrameworks with an empty query", () => api.searchFrameworks("", ""), "GET", "/api/frameworks/search?q="],
  [
    "getFrameworkDetail",
    () => api.getFrameworkDetail("C:\\Archive\\my file.pdf"),
    "GET",
    "/api/frameworks/detail?path=C%3A%5CArchive%5Cmy%20file.pdf",
  ],
  [
    "getFrameworkConnections",
    () => api.getFrameworkConnections("/srv/a+b (1).txt"),
    "GET",
    "/api/frameworks/connections?path=%2Fsrv%2Fa%2Bb%20(1).txt",
  ],
  ["getFrameworkGraph", () => api.getFrameworkGraph(), "GET", "/api/frameworks/graph"],
  [
    "updateFrameworkMetadata",
    () =>
      api.updateFrameworkMetadata({
        path: "p",
        category: "media",
        document_form: "note",
        storage_context: "ctx",
        tags: ["a"],
        meaning,
      }),
    "PATCH",
    "/api/frameworks/metadata",
    { path: "p", category: "media", document_form: "note", storage_context: "ctx", tags: ["a"], meaning },
  ],
  [
    "reviewOntology by default",
    () => api.reviewOntology(),
    "POST",
    "/api/ontology/review",
    { reason: "manual", force: true },
  ],
  [
    "reviewOntology from the dashboard",
    () => api.reviewOntology("dashboard"),
    "POST",
    "/api/ontology/review",
    { reason: "dashboard", force: true },
  ],
  ["listEntities", () => api.listEntities(), "GET", "/api/entities"],
  [
    "createEntity",
    () =>
      api.createEntity({
        name: "Ann",
        entity_type: "person",
        aliases: [],
        domains: ["law"],
        canonical_status: "unknown",
      }),
    "POST",
    "/api/entities",
    { name: "Ann", entity_type: "person", aliases: [], domains: ["law"], canonical_status: "unknown" },
  ],
  [
    "linkEntity",
    () => api.linkEntity({ entity_id: "e1", path: "p", link_type: "references" }),
    "POST",
    "/api/entities/link",
    { entity_id: "e1", path: "p", link_type: "references" },
  ],
  [
    "checkDuplicate",
    () => api.checkDuplicate({ sha256: "ab12", file_name: "a.txt", size: 3 }),
    "POST",
    "/api/duplicates/check",
    { sha256: "ab12", file_name: "a.txt", size: 3 },
  ],
  ["scanDuplicates", () => api.scanDuplicates(), "GET", "/api/duplicates/scan"],
  ["getJob", () => api.getJob("job-7f3a_1"), "GET", "/api/jobs/job-7f3a_1"],
  ["browseFiles without options", () => api.browseFiles(), "GET", "/api/files/browse"],
  [
    "browseFiles with a scan",
    () => api.browseFiles({ path: "C:\\Users", scan: true }),
    "GET",
    "/api/files/browse?path=C%3A%5CUsers&scan=true",
  ],
  [
    "browseFiles without a scan",
    () => api.browseFiles({ path: "/home/ann", scan: false, limit: 50 }),
    "GET",
    "/api/files/browse?path=%2Fhome%2Fann&limit=50",
  ],
  [
    "importFiles",
    () => api.importFiles({ paths: ["/a", "/b"], context_hint: "", folder_hint: "x", allow_duplicate: true }),
    "POST",
    "/api/files/import",
    { paths: ["/a", "/b"], context_hint: "", folder_hint: "x", allow_duplicate: true },
  ],
  ["openPath", () => api.openPath("/srv/a.pdf"), "POST", "/api/system/open-path", { path: "/srv/a.pdf" }],
  ["openPath without a value", () => api.openPath(undefined), "POST", "/api/system/open-path", {}],
  ["revealPath without a value", () => api.revealPath(null), "POST", "/api/system/reveal-path", {}],
  ["revealPath", () => api.revealPath("/srv/a.pdf"), "POST", "/api/system/reveal-path", { path: "/srv/a.pdf" }],
  ["getArchivistState", () => api.getArchivistState(), "GET", "/api/archivist/state"],
  [
    "sendArchivistMessage without history",
    () => api.sendArchivistMessage("hello"),
    "POST",
    "/api/archivist/chat",
    { message: "hello", history: [] },
  ],
  [
    "sendArchivistMessage keeps the last 16 turns",
    () => api.sendArchivistMessage("hi", history(20)),
    "POST",
    "/api/archivist/chat",
    { message: "hi", history: history(20).slice(4) },
  ],
  [
    "sendArchivistMessage with consent",
    () => api.sendArchivistMessage("yes", [], { decision: "approve", request: consentRequest }),
    "POST",
    "/api/archivist/chat",
    { message: "yes", history: [], consent: { decision: "approve", request: consentRequest } },
  ],
];

describe("endpoint functions", () => {
  it.each(rows)("%s", async (_name, call, method, url, body) => {
    await call();
    const [request] = server.calls();
    expect(server.calls()).toHaveLength(1);
    expect(request.method).toBe(method);
    expect(request.url).toBe(url);
    expect(request.headers["content-type"]).toBe("application/json");
    if (body === undefined) expect(request.body.length).toBe(0);
    else expect(JSON.parse(request.body.toString())).toEqual(body);
  });

  it("cover all 48 functions", () => {
    const functions = Object.entries(api).filter(([, value]) => typeof value === "function");
    // The 47 of the pages, and the challenge a web-authentication ceremony signs.
    expect(functions).toHaveLength(48);
    const named = new Set(rows.map(([name]) => name.split(" ")[0]));
    expect(functions.map(([name]) => name).filter((name) => !named.has(name))).toEqual([]);
  });

  it("never send a member as null", async () => {
    await api.updateFrameworkMetadata({ path: "p", meaning: { ...meaning, user_notes: null } });
    expect(server.calls()[0].body.toString()).not.toContain("null");
    expect(JSON.parse(server.calls()[0].body.toString()).meaning).not.toHaveProperty("user_notes");
  });

  it("normalise the settings on arrival and pass other replies on unchanged", async () => {
    server.handle(
      asCompatibleServer((request) =>
        request.url === "/api/settings"
          ? { body: { categories: ["legal"], theme: null } }
          : { body: [{ id: "claude", label: "Claude", models: [] }] },
      ),
    );
    const settings = await api.getSettings();
    expect(settings.categories).toEqual([...DEFAULT_CATEGORIES, "legal"]);
    expect(settings.theme.primary).toBe("#00d5ff");
    await expect(api.listProviders()).resolves.toEqual([{ id: "claude", label: "Claude", models: [] }]);
    server.handle(asCompatibleServer(() => ({ body: { ok: true } })));
  });

  it("fail as the wrapper fails, with the sign-in text intact", async () => {
    server.handle(
      asCompatibleServer(() => ({ status: 400, body: '{"detail":"Provider sign-in is not configured for google"}' })),
    );
    await expect(api.getConnectorAuthUrl("google")).rejects.toThrow(
      '400: {"detail":"Provider sign-in is not configured for google"}',
    );
    server.handle(asCompatibleServer(() => ({ body: { ok: true } })));
  });
});
