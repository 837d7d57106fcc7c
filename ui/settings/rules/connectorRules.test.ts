import { normalizeSettings, type ConnectorConfig, type ConnectorStatus } from "../../api";
import {
  GATED_SIGN_IN_NOTE,
  connectorSaveBody,
  connectorView,
  createListGate,
  fillSetupForm,
  formAfterImport,
  oauthImportBody,
  probeMessage,
  signInFailureMessage,
  splitScopes,
  type ConnectorSetupForm,
} from "./connectorRules";

const GOOGLE_DEFAULTS = "openid email profile https://www.googleapis.com/auth/drive.metadata.readonly";

function record(change: Partial<ConnectorConfig> = {}): ConnectorConfig {
  return { ...normalizeSettings({}).connectors.google, ...change };
}

describe("fillSetupForm", () => {
  it.each<[string, Partial<ConnectorSetupForm> | undefined, Partial<ConnectorConfig>, ConnectorSetupForm]>([
    ["a new form from an empty record", undefined, {}, { clientId: "", clientSecret: "", scopes: GOOGLE_DEFAULTS }],
    [
      "a new form from a stored app; the stored secret is never copied",
      undefined,
      { client_id: "app-1", client_secret: "***", scopes: ["openid", "drive"] },
      { clientId: "app-1", clientSecret: "", scopes: "openid drive" },
    ],
    [
      "held fields stay, even when empty",
      { clientId: "", clientSecret: "typed", scopes: "" },
      { client_id: "app-1", scopes: ["openid"] },
      { clientId: "", clientSecret: "typed", scopes: "" },
    ],
    [
      "only the missing fields are filled",
      { clientId: "typed-app" },
      { client_id: "app-1", scopes: [] },
      { clientId: "typed-app", clientSecret: "", scopes: GOOGLE_DEFAULTS },
    ],
  ])("%s", (_case, held, stored, expected) => {
    expect(fillSetupForm(held, record(stored), "google")).toEqual(expected);
  });

  it("takes the dropbox defaults for dropbox", () => {
    expect(fillSetupForm(undefined, undefined, "dropbox").scopes).toBe("account_info.read files.metadata.read");
  });
});

describe("splitScopes", () => {
  it.each<[string, string[]]>([
    ["openid  email", ["openid", "email"]],
    ["\topenid\temail\t", ["openid", "email"]],
    ["openid\r\nemail\n\nprofile", ["openid", "email", "profile"]],
    ["   \t\n ", []],
    ["", []],
  ])("%j gives %j", (text, scopes) => {
    expect(splitScopes(text)).toEqual(scopes);
  });
});

describe("connectorSaveBody", () => {
  it.each<[string, ConnectorSetupForm, object]>([
    [
      "trims the ID and secret and splits the scopes",
      { clientId: "  app-1 ", clientSecret: " s3cret ", scopes: " openid\n email " },
      { enabled: true, client_id: "app-1", client_secret: "s3cret", scopes: ["openid", "email"] },
    ],
    [
      "leaves a blank secret out, so the stored one stays",
      { clientId: "app-1", clientSecret: "   ", scopes: "   " },
      { enabled: true, client_id: "app-1", scopes: [] },
    ],
  ])("%s", (_case, form, body) => {
    expect(connectorSaveBody(form)).toStrictEqual(body);
  });
});

describe("oauthImportBody", () => {
  const dropbox = (scopes: string[] = []) => ({ ...record(), scopes });

  it.each<[string, "google" | "dropbox", unknown, object]>([
    [
      "Google's installed block",
      "google",
      { installed: { client_id: " id.apps ", client_secret: "s" }, web: { client_id: "other" } },
      { client_id: "id.apps", client_secret: "s" },
    ],
    [
      "Google's web block",
      "google",
      { web: { client_id: "web.apps", client_secret: "w" } },
      { client_id: "web.apps", client_secret: "w" },
    ],
    ["a flat object", "google", { client_id: "flat" }, { client_id: "flat" }],
    [
      "a null installed block counts as none",
      "google",
      { installed: null, web: { client_id: "w" } },
      { client_id: "w" },
    ],
    [
      "Dropbox's app key and secret",
      "dropbox",
      { app_key: "k", app_secret: "sec" },
      { client_id: "k", client_secret: "sec" },
    ],
    ["Dropbox's short names", "dropbox", { key: "k2", secret: "s2" }, { client_id: "k2", client_secret: "s2" }],
    ["a number turned into text", "dropbox", { app_key: 12345 }, { client_id: "12345" }],
  ])("reads %s", (_case, id, file, expected) => {
    const body = oauthImportBody(id, JSON.stringify(file), id === "google" ? record() : dropbox());
    expect(body).toMatchObject({ enabled: true, ...expected });
    if (!("client_secret" in expected)) expect(body).not.toHaveProperty("client_secret");
  });

  it.each<[string, "google" | "dropbox", unknown, string]>([
    [
      "an empty client_id ends the search before app_key",
      "dropbox",
      { client_id: "", app_key: "k" },
      "That JSON did not contain a Dropbox OAuth client/app ID.",
    ],
    [
      "Google never reads app_key",
      "google",
      { app_key: "k" },
      "That JSON did not contain a Google Drive OAuth client/app ID.",
    ],
    [
      "an empty installed block",
      "google",
      { installed: "" },
      "That JSON did not contain a Google Drive OAuth client/app ID.",
    ],
    ["a list", "google", [1, 2], "That JSON did not contain a Google Drive OAuth client/app ID."],
  ])("fails for %s", (_case, id, file, message) => {
    expect(() => oauthImportBody(id, JSON.stringify(file), record())).toThrow(message);
  });

  it("fails for text that is not JSON with the parser's message", () => {
    let parserMessage = "";
    try {
      JSON.parse("not json");
    } catch (failure) {
      parserMessage = (failure as Error).message;
    }
    expect(() => oauthImportBody("google", "not json", record())).toThrow(parserMessage);
  });

  it("sends the stored scopes, or the defaults when none are stored, and never the form's", () => {
    const file = JSON.stringify({ app_key: "k" });
    expect(oauthImportBody("dropbox", file, dropbox(["files.content.read"])).scopes).toEqual(["files.content.read"]);
    const body = oauthImportBody("dropbox", file, dropbox());
    expect(body.scopes).toEqual(["account_info.read", "files.metadata.read"]);
    expect(formAfterImport(body)).toEqual({
      clientId: "k",
      clientSecret: "",
      scopes: "account_info.read files.metadata.read",
    });
  });
});

describe("messages", () => {
  it.each<[string, string]>([
    ["400: Provider sign-in is not configured for Dropbox. Save an app ID first.", GATED_SIGN_IN_NOTE],
    ["502: the provider answered 500", "502: the provider answered 500"],
  ])("a sign-in failure %j shows %j", (error, shown) => {
    expect(signInFailureMessage(error)).toBe(shown);
  });

  it.each<[object, string]>([
    [
      { account: { email: "a@x.test", name: "A" }, files: [1, 2, 3] },
      "Google Drive connected as a@x.test; 3 file(s) visible.",
    ],
    [{ account: { email: "", name: "Ada" }, files: [] }, "Google Drive connected as Ada; 0 file(s) visible."],
    [{ account: { email: "", name: "" }, files: [1] }, "Google Drive connected as account; 1 file(s) visible."],
  ])("a probe reply %j reads %j", (reply, text) => {
    expect(probeMessage("google", reply)).toBe(text);
  });
});

describe("connectorView", () => {
  const list: ConnectorStatus[] = [
    { id: "google", connected: true, status: "connected", credential_source: "settings", account_name: "Ada" },
    { id: "dropbox", credential_source: "vendor-supplied" },
  ];

  it.each<[string, ConnectorStatus[], "google" | "dropbox", object]>([
    [
      "a connector the list lacks",
      [],
      "google",
      { connected: false, status: "not_configured", credentialSource: "missing", redirectUri: null },
    ],
    ["a connected one named only by its account name", list, "google", { connected: true, accountLabel: "Ada" }],
    [
      "an unknown credential source and no status",
      list,
      "dropbox",
      { credentialSource: "missing", status: "not_configured", accountLabel: "account" },
    ],
  ])("%s", (_case, statuses, id, expected) => {
    expect(connectorView(statuses, id)).toMatchObject(expected);
  });
});

describe("createListGate", () => {
  // Each case: the order in which the replies of requests 1, 2, 3… arrive, and which are admitted.
  it.each<[string, number[], boolean[]]>([
    ["in order", [1, 2, 3], [true, true, true]],
    ["a slow first reply after a later one", [2, 1], [true, false]],
    ["the newest first, then the rest", [3, 1, 2], [true, false, false]],
    ["a late one between newer ones", [1, 3, 2], [true, true, false]],
  ])("%s", (_case, arrivals, admitted) => {
    const gate = createListGate();
    const tickets = arrivals.map(() => gate.begin());
    expect(arrivals.map((n) => gate.admit(tickets[n - 1]))).toEqual(admitted);
  });
});
