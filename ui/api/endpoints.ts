// The archive server's JSON endpoints: one small function per method and path. None of them
// catches, retries or changes a reply, except that settings arrive normalised.
import type {
  AccountBindBody,
  AccountBindResult,
  CapabilitiesReply,
  ConnectorAuthBody,
  ConnectorAuthUrl,
  ConnectorId,
  ConnectorList,
  ConnectorProbeResult,
  ConnectorSaveBody,
  ContinuityStatus,
  ManifestExportResult,
  ModelDiscoveryResult,
  OllamaDiagnostics,
  OllamaModels,
  PresenceCheckBody,
  PresenceCheckResult,
  ProviderInfo,
  ProviderModelsBody,
  ProviderTestBody,
  ProviderTestResult,
  SecurityCapabilities,
  TotpEnrollment,
  TotpVerifyBody,
  WebAuthnChallenge,
  WebAuthnChallengeBody,
  WebAuthnClearBody,
  WebAuthnRegisterBody,
} from "./accountRecords";
import { componentEncode, formEncode, formQuery, withQuery } from "./encoding";
import type {
  ArchivistReply,
  ArchivistState,
  BrowseFilesOptions,
  ChatHistoryEntry,
  ConsentAnswer,
  CreatedEntity,
  CreateEntityBody,
  DuplicateCheckBody,
  DuplicateCheckResult,
  DuplicateScanResult,
  EnrollVaultBody,
  EntityList,
  FolderListing,
  FrameworkConnections,
  FrameworkDetail,
  FrameworkGraph,
  FrameworkList,
  ImportFilesBody,
  ImportResult,
  IntakeJob,
  LinkedItem,
  LinkEntityBody,
  ListFrameworksOptions,
  LockVaultResult,
  MetadataUpdateBody,
  MetadataUpdateResult,
  OntologyReviewResult,
  SearchResults,
  SecuritySettingsBody,
  SecurityStatus,
  ServerStatus,
  UnlockVaultBody,
  VaultSession,
} from "./records";
import { apiRequest } from "./request";
import { normalizeSettings, type SettingsPatch, type SettingsRecord } from "./settings";

/** The JSON text of one object; members without a value are left out, never sent as null. */
function jsonBody(body: object): string {
  return JSON.stringify(body, (_key, value: unknown) => (value === null ? undefined : value));
}

function get<T>(path: string): Promise<T> {
  return apiRequest<T>(path);
}

function send<T>(method: string, path: string, body?: object): Promise<T> {
  return apiRequest<T>(path, body === undefined ? { method } : { method, body: jsonBody(body) });
}

/** The number of earlier turns the Archivist receives along with the new message. */
export const ARCHIVIST_HISTORY_LIMIT = 16;

// --- Status and settings -----------------------------------------------------------------------

export const getStatus = () => get<ServerStatus>("/api/status");

export async function getSettings(): Promise<SettingsRecord> {
  return normalizeSettings(await get<unknown>("/api/settings"));
}

export const saveSettings = (patch: SettingsPatch | Partial<SettingsRecord>): Promise<unknown> =>
  send<unknown>("PUT", "/api/settings", patch);

// --- Security and vault ------------------------------------------------------------------------

export const getSecurityStatus = () => get<SecurityStatus>("/api/security/status");
export const enrollVault = (body: EnrollVaultBody) => send<VaultSession>("POST", "/api/security/enroll", body);
export const unlockVault = (body: UnlockVaultBody) => send<VaultSession>("POST", "/api/security/unlock", body);
export const lockVault = () => send<LockVaultResult>("POST", "/api/security/lock");
export const saveSecuritySettings = (body: SecuritySettingsBody) =>
  send<SecurityStatus>("PUT", "/api/security/settings", body);

// --- Account and authenticators ----------------------------------------------------------------

export const getSecurityCapabilities = () => get<SecurityCapabilities>("/api/security/capabilities");
export const bindLocalAccount = (body?: AccountBindBody) =>
  send<AccountBindResult>("POST", "/api/account/local/bind", body ?? { force_display_name: true });
export const enrollTotp = () => send<TotpEnrollment>("POST", "/api/security/totp/enroll");
export const verifyTotpEnrollment = (body: TotpVerifyBody) =>
  send<CapabilitiesReply>("POST", "/api/security/totp/verify-enroll", body);
export const removeTotp = () => send<CapabilitiesReply>("DELETE", "/api/security/totp");
export const getWebAuthnChallenge = (body: WebAuthnChallengeBody) =>
  send<WebAuthnChallenge>("POST", "/api/security/webauthn/challenge", body);
export const registerWebAuthn = (body: WebAuthnRegisterBody) =>
  send<CapabilitiesReply>("POST", "/api/security/webauthn/register", body);
export const clearWebAuthn = (body: WebAuthnClearBody) =>
  send<CapabilitiesReply>("POST", "/api/security/webauthn/clear", body);
export const checkPresence = (body: PresenceCheckBody) =>
  send<PresenceCheckResult>("POST", "/api/security/presence/check", body);

// --- Providers and models ----------------------------------------------------------------------

export const listProviders = () => get<ProviderInfo[]>("/api/providers");
export const listProviderModels = (body: ProviderModelsBody) =>
  send<ModelDiscoveryResult>("POST", "/api/providers/models", body);
export const testProvider = (body: ProviderTestBody) => send<ProviderTestResult>("POST", "/api/providers/test", body);
export const listOllamaModels = () => get<OllamaModels>("/api/ollama/models");
export const getOllamaDiagnostics = () => get<OllamaDiagnostics>("/api/ollama/diagnostics");

// --- Continuity --------------------------------------------------------------------------------

export const getContinuity = () => get<ContinuityStatus>("/api/continuity");
export const exportContinuityManifest = () => send<ManifestExportResult>("POST", "/api/continuity/manifest/export");

// --- Connectors (the id goes into the path as it is) -------------------------------------------

export const listConnectors = () => get<ConnectorList>("/api/connectors");
export const saveConnector = (id: ConnectorId, body: ConnectorSaveBody) =>
  send<ConnectorList>("PUT", `/api/connectors/${id}`, body);
export const getConnectorAuthUrl = (id: ConnectorId, body?: ConnectorAuthBody) =>
  send<ConnectorAuthUrl>("POST", `/api/connectors/${id}/auth-url`, body ?? {});
export const probeConnector = (id: ConnectorId) => send<ConnectorProbeResult>("POST", `/api/connectors/${id}/probe`);
export const disconnectConnector = (id: ConnectorId) => send<ConnectorList>("POST", `/api/connectors/${id}/disconnect`);

// --- Archive items -----------------------------------------------------------------------------

export function listFrameworks(options: ListFrameworksOptions = {}): Promise<FrameworkList> {
  const query = formQuery([
    ["category", options.category],
    ["context", options.context],
    ["limit", options.limit],
    ["offset", options.offset],
  ]);
  return get<FrameworkList>(withQuery("/api/frameworks", query));
}

export function searchFrameworks(query: string, category?: string): Promise<SearchResults> {
  const rest = formQuery([["category", category]]);
  const q = `q=${formEncode(query)}`;
  return get<SearchResults>(`/api/frameworks/search?${rest ? `${q}&${rest}` : q}`);
}

export const getFrameworkDetail = (path: string) =>
  get<FrameworkDetail>(`/api/frameworks/detail?path=${componentEncode(path)}`);
export const getFrameworkConnections = (path: string) =>
  get<FrameworkConnections>(`/api/frameworks/connections?path=${componentEncode(path)}`);
export const getFrameworkGraph = () => get<FrameworkGraph>("/api/frameworks/graph");
export const updateFrameworkMetadata = (body: MetadataUpdateBody) =>
  send<MetadataUpdateResult>("PATCH", "/api/frameworks/metadata", body);
export const reviewOntology = (reason = "manual") =>
  send<OntologyReviewResult>("POST", "/api/ontology/review", { reason, force: true });

// --- Entities ----------------------------------------------------------------------------------

export const listEntities = () => get<EntityList>("/api/entities");
export const createEntity = (body: CreateEntityBody) => send<CreatedEntity>("POST", "/api/entities", body);
export const linkEntity = (body: LinkEntityBody) => send<LinkedItem>("POST", "/api/entities/link", body);

// --- Duplicates and jobs -----------------------------------------------------------------------

export const checkDuplicate = (body: DuplicateCheckBody) =>
  send<DuplicateCheckResult>("POST", "/api/duplicates/check", body);
export const scanDuplicates = () => get<DuplicateScanResult>("/api/duplicates/scan");
/** The job id goes into the path as the server issued it. */
export const getJob = (jobId: string) => get<IntakeJob>(`/api/jobs/${jobId}`);

// --- Local files -------------------------------------------------------------------------------

export function browseFiles(options: BrowseFilesOptions = {}): Promise<FolderListing> {
  const query = formQuery([
    ["path", options.path],
    ["scan", options.scan === true ? "true" : undefined],
    ["limit", options.limit],
  ]);
  return get<FolderListing>(withQuery("/api/files/browse", query));
}

export const importFiles = (body: ImportFilesBody) => send<ImportResult>("POST", "/api/files/import", body);

// --- System paths ------------------------------------------------------------------------------

export const openPath = (path?: string | null) =>
  send<unknown>("POST", "/api/system/open-path", { path: path ?? undefined });
export const revealPath = (path?: string | null) =>
  send<unknown>("POST", "/api/system/reveal-path", { path: path ?? undefined });

// --- Archivist ---------------------------------------------------------------------------------

export const getArchivistState = () => get<ArchivistState>("/api/archivist/state");

export function sendArchivistMessage(
  message: string,
  history: readonly ChatHistoryEntry[] = [],
  consent?: ConsentAnswer,
): Promise<ArchivistReply> {
  return send<ArchivistReply>("POST", "/api/archivist/chat", {
    message,
    history: history.slice(-ARCHIVIST_HISTORY_LIMIT),
    consent,
  });
}
