// The rules of the cloud-drive connectors, free of React and of the network: the setup forms, the
// request bodies, the OAuth client file, the texts the cards show and the order of list replies.
import type { ConnectorConfig, ConnectorId, ConnectorSaveBody, ConnectorStatus, CredentialSource } from "../../api";

export interface ConnectorNames {
  /** The connector's name, as its panel shows it. */
  name: string;
  /** The name in the sign-in texts. */
  shortName: string;
}

export const CONNECTOR_NAMES: Readonly<Record<ConnectorId, ConnectorNames>> = {
  google: { name: "Google Drive", shortName: "Google" },
  dropbox: { name: "Dropbox", shortName: "Dropbox" },
};

export const defaultOAuthScopes: Readonly<Record<ConnectorId, readonly string[]>> = {
  google: ["openid", "email", "profile", "https://www.googleapis.com/auth/drive.metadata.readonly"],
  dropbox: ["account_info.read", "files.metadata.read"],
};

/** What the user typed for a connector's app: the ID, the secret (never pre-filled), the scopes text. */
export interface ConnectorSetupForm {
  clientId: string;
  clientSecret: string;
  scopes: string;
}

/** The stored scopes, or the connector's default scopes when none are stored. */
export function storedScopesOrDefault(record: ConnectorConfig | undefined, id: ConnectorId): string[] {
  const stored = record?.scopes ?? [];
  return stored.length > 0 ? [...stored] : [...defaultOAuthScopes[id]];
}

/** The fields the form holds stay, even when empty; each missing one is taken from the record. */
export function fillSetupForm(
  held: Partial<ConnectorSetupForm> | undefined,
  record: ConnectorConfig | undefined,
  id: ConnectorId,
): ConnectorSetupForm {
  return {
    clientId: held?.clientId ?? record?.client_id ?? "",
    clientSecret: held?.clientSecret ?? "",
    scopes: held?.scopes ?? storedScopesOrDefault(record, id).join(" "),
  };
}

/** Scopes split at runs of white space, empty items dropped. */
export function splitScopes(text: string): string[] {
  return text.split(/\s+/).filter((scope) => scope !== "");
}

function saveBody(clientId: string, clientSecret: string, scopes: string[]): ConnectorSaveBody {
  const body: ConnectorSaveBody = { enabled: true, client_id: clientId, scopes };
  // A blank secret is left out, so the server keeps the stored one.
  if (clientSecret !== "") body.client_secret = clientSecret;
  return body;
}

export function connectorSaveBody(form: ConnectorSetupForm): ConnectorSaveBody {
  return saveBody(form.clientId.trim(), form.clientSecret.trim(), splitScopes(form.scopes));
}

// --- OAuth client files ------------------------------------------------------------------------

/** Larger files are refused unread: no OAuth client file comes near this size. */
export const MAX_OAUTH_FILE_BYTES = 1024 * 1024;
export const OAUTH_FILE_TOO_LARGE = "That file is too large to be an OAuth client file.";

type Loose = Record<string, unknown>;

const isObject = (value: unknown): value is Loose => typeof value === "object" && value !== null;

/** The first of `keys` present and not null; an empty text counts and ends the search. */
function firstMember(source: unknown, keys: readonly string[]): unknown {
  if (!isObject(source)) return undefined;
  for (const key of keys) {
    const value = source[key];
    if (value !== undefined && value !== null) return value;
  }
  return undefined;
}

/** Google's file holds the client under `installed` or `web`; a flat object is its own block. */
export function oauthClientBlock(parsed: unknown): unknown {
  return firstMember(parsed, ["installed", "web"]) ?? parsed;
}

const ID_KEYS: Readonly<Record<ConnectorId, readonly string[]>> = {
  google: ["client_id"],
  dropbox: ["client_id", "app_key", "key"],
};
const SECRET_KEYS: Readonly<Record<ConnectorId, readonly string[]>> = {
  google: ["client_secret"],
  dropbox: ["client_secret", "app_secret", "secret"],
};

const asText = (value: unknown) => (value === undefined ? "" : String(value).trim());

export function missingClientIdMessage(id: ConnectorId): string {
  return `That JSON did not contain a ${CONNECTOR_NAMES[id].name} OAuth client/app ID.`;
}

/**
 * The body that saves an OAuth client file's app: its ID and secret with the stored scopes (or the
 * defaults). Throws the parser's error for text that is not JSON, and the missing-ID message.
 */
export function oauthImportBody(
  id: ConnectorId,
  fileText: string,
  record: ConnectorConfig | undefined,
): ConnectorSaveBody {
  const block = oauthClientBlock(JSON.parse(fileText) as unknown);
  const clientId = asText(firstMember(block, ID_KEYS[id]));
  if (clientId === "") throw new Error(missingClientIdMessage(id));
  return saveBody(clientId, asText(firstMember(block, SECRET_KEYS[id])), storedScopesOrDefault(record, id));
}

/** The setup form after an import: the imported ID, no secret, the scopes sent. */
export function formAfterImport(body: ConnectorSaveBody): ConnectorSetupForm {
  return { clientId: body.client_id, clientSecret: "", scopes: body.scopes.join(" ") };
}

// --- Texts -------------------------------------------------------------------------------------

export const GATED_SIGN_IN_NOTE =
  "Production one-click SSO is gated for this build. Use Advanced setup or Import OAuth JSON for local testing until the domain, redirect URI, branding site, consent screen, and provider approval are ready.";
export const UNOPENABLE_SIGN_IN_ADDRESS = "The server sent a sign-in address that cannot be opened.";

export const connectorSavedMessage = (id: ConnectorId) => `${CONNECTOR_NAMES[id].name} connector saved.`;

export const oauthImportedMessage = (id: ConnectorId) =>
  `${CONNECTOR_NAMES[id].name} OAuth client imported for local testing. Production one-click SSO remains gated until the provider app, redirect domain, consent screen, and branding site are ready.`;

export const signInOpenedMessage = (id: ConnectorId) =>
  `${CONNECTOR_NAMES[id].shortName} sign-in opened for local/manual setup. Finish in the provider window, then return here and refresh. Production one-click SSO remains gated pending domain, redirect URI, consent screen, and branding approval.`;

/** A refused sign-in: the gated note when the server has no app for it, else the error as it is. */
export function signInFailureMessage(errorText: string): string {
  return errorText.includes("Provider sign-in is not configured") ? GATED_SIGN_IN_NOTE : errorText;
}

/** The first non-empty of an account's e-mail address and name, else the word "account". */
export function accountLabel(email: string | null | undefined, name: string | null | undefined): string {
  return email || name || "account";
}

export function probeMessage(
  id: ConnectorId,
  reply: { account?: { email?: string | null; name?: string | null } | null; files?: readonly unknown[] | null },
): string {
  const account = accountLabel(reply.account?.email, reply.account?.name);
  return `${CONNECTOR_NAMES[id].name} connected as ${account}; ${reply.files?.length ?? 0} file(s) visible.`;
}

export const disconnectedMessage = (id: ConnectorId) => `${CONNECTOR_NAMES[id].name} disconnected.`;

export const CREDENTIAL_NOTES: Readonly<Record<CredentialSource, string>> = {
  bundled: "Packaged credentials detected; production SSO still depends on provider approval.",
  settings: "Manual app credentials saved for local testing.",
  missing: "Production SSO gated; add app credentials in Advanced setup to test.",
};

// --- The list of connector states ---------------------------------------------------------------

/** One connector as the panels read it; a connector the list lacks is not connected. */
export interface ConnectorView {
  connected: boolean;
  status: string;
  credentialSource: CredentialSource;
  redirectUri: string | null;
  accountLabel: string;
}

function credentialSourceOf(value: string | null | undefined): CredentialSource {
  return value === "bundled" || value === "settings" ? value : "missing";
}

export function connectorView(statuses: readonly ConnectorStatus[], id: ConnectorId): ConnectorView {
  const entry = statuses.find((status) => status.id === id);
  return {
    connected: entry?.connected === true,
    status: entry?.status || "not_configured",
    credentialSource: credentialSourceOf(entry?.credential_source),
    redirectUri: entry?.redirect_uri || null,
    accountLabel: accountLabel(entry?.account_email, entry?.account_name),
  };
}

/**
 * Orders the replies that carry a connector list: each request takes a ticket when it starts, and
 * its reply may replace the list only when no request started later has replaced it already.
 */
export interface ListGate {
  begin(): number;
  /** True when the reply of `ticket` may replace the list; it then counts as the newest shown. */
  admit(ticket: number): boolean;
}

export function createListGate(): ListGate {
  let issued = 0;
  let shown = 0;
  return {
    begin: () => (issued += 1),
    admit(ticket) {
      if (ticket < shown) return false;
      shown = ticket;
      return true;
    },
  };
}
