// Records of the local account and its authenticators, the model providers, the cloud-drive
// connectors and continuity, read by the Settings page.
import type { Vocabulary } from "./records";

export interface TrustSurface {
  id: string;
  label: string;
  description?: string | null;
  status: string;
}

export const AUTHENTICATOR_IDS = ["windows_hello", "totp", "fido2"] as const;
export type AuthenticatorId = (typeof AUTHENTICATOR_IDS)[number];

export interface AuthenticatorInfo {
  id: Vocabulary<AuthenticatorId>;
  label: string;
  available?: boolean | null;
  configured: boolean;
  status: string;
  description?: string | null;
}

export interface SecurityCapabilities {
  surfaces: TrustSurface[];
  authenticators?: AuthenticatorInfo[] | null;
}

/** The factors shown while capabilities carry no authenticator list. */
export const BUILT_IN_AUTHENTICATORS: readonly AuthenticatorInfo[] = [
  {
    id: "windows_hello",
    label: "Windows Hello",
    description: "Device presence checks.",
    available: true,
    configured: false,
    status: "available",
  },
  {
    id: "totp",
    label: "Authenticator app",
    description: "Six-digit authenticator codes.",
    available: true,
    configured: false,
    status: "available",
  },
  {
    id: "fido2",
    label: "Security key",
    description: "Hardware key presence checks.",
    available: true,
    configured: false,
    status: "available",
  },
];

export interface CapabilitiesReply {
  capabilities: SecurityCapabilities;
}

export interface AccountBindBody {
  force_display_name?: boolean;
  [extra: string]: unknown;
}

export interface AccountBindResult {
  capabilities?: SecurityCapabilities | null;
  os_identity: { display: string };
}

export interface TotpEnrollment {
  secret: string;
  otpauth_uri: string;
}

export interface TotpVerifyBody {
  secret: string;
  code?: string;
}

export type WebAuthnKind = "windows_hello" | "fido2";

export type WebAuthnPurpose = "register" | "assert";

export interface WebAuthnChallengeBody {
  kind: WebAuthnKind;
  purpose: WebAuthnPurpose;
}

/** A single-use challenge the server issued (valid 5 minutes); every binary member is base64url. */
export interface WebAuthnChallenge {
  /** 32 bytes the new credential or the assertion must sign. */
  challenge: string;
  /** register: the user handle for the new credential (16 bytes). */
  user_id?: string;
  /** assert: the stored credential the assertion must come from. */
  credential_id?: string;
}

/** Every binary member in base64url without trailing "=". */
export interface WebAuthnRegisterBody {
  kind: WebAuthnKind;
  /** The credential's raw id. */
  credential_id: string;
  /** `response.clientDataJSON` of the created credential. */
  client_data_json: string;
  /** `response.attestationObject` of the created credential. */
  attestation_object: string;
}

export interface WebAuthnClearBody {
  kind: WebAuthnKind;
}

export type PresenceCheckBody =
  { kind: "totp"; code: string } | WebAuthnAssertionBody | { kind: "external"; provider: string };

/** An assertion over a challenge from `getWebAuthnChallenge`; binary members in base64url without "=". */
export interface WebAuthnAssertionBody {
  kind: WebAuthnKind;
  /** The assertion's raw id. */
  credential_id: string;
  client_data_json: string;
  authenticator_data: string;
  signature: string;
}

export interface PresenceCheckResult {
  ok: boolean;
  detail: string;
}

// --- Connectors --------------------------------------------------------------------------------

export const CONNECTOR_IDS = ["google", "dropbox"] as const;
export type ConnectorId = (typeof CONNECTOR_IDS)[number];

export const CREDENTIAL_SOURCES = ["bundled", "settings", "missing"] as const;
export type CredentialSource = (typeof CREDENTIAL_SOURCES)[number];

/** The stored connector record of the settings (`connectors.google`, `connectors.dropbox`). */
export interface ConnectorConfig {
  enabled: boolean;
  client_id: string;
  client_secret: string;
  scopes: string[];
  access_token: string;
  refresh_token: string;
  expires_at: number;
  account_email: string;
  account_name: string;
  status: string;
  connected_at: string;
  [extra: string]: unknown;
}

export interface ConnectorStatus {
  id: Vocabulary<ConnectorId>;
  connected?: boolean | null;
  /** "not_configured" when absent. */
  status?: string | null;
  /** "missing" when absent or unknown. */
  credential_source?: Vocabulary<CredentialSource> | null;
  redirect_uri?: string | null;
  account_email?: string | null;
  account_name?: string | null;
}

export interface ConnectorList {
  connectors: ConnectorStatus[];
}

export interface ConnectorSaveBody {
  enabled: boolean;
  client_id: string;
  /** Left out to keep the stored secret. */
  client_secret?: string;
  scopes: string[];
}

export interface ConnectorAuthBody {
  purpose?: "archive" | "account";
  [extra: string]: unknown;
}

export interface ConnectorAuthUrl {
  auth_url: string;
}

export interface ConnectorProbeResult {
  account: { email?: string | null; name?: string | null };
  files: unknown[];
}

// --- Continuity --------------------------------------------------------------------------------

export const MATERIALIZATION_POLICIES = ["on_demand", "metadata_first", "full_replica"] as const;
export type MaterializationPolicy = (typeof MATERIALIZATION_POLICIES)[number];

export interface ContinuityStatus {
  settings_path: string;
  app_root: string;
  library_root: string;
  local_manifest_path: string;
  manifest_exists: boolean;
  manifest_artifacts: number;
  manifest_categories: number;
  manifest_contexts: number;
  external_trust_ready: boolean;
  external_provider: string;
  external_email: string;
  remote_provider: Vocabulary<"" | ConnectorId>;
  remote_manifest_path: string;
  remote_materialization_policy: Vocabulary<MaterializationPolicy>;
  archivist_prompt_version: string;
  classify_prompt_version: string;
  ontology_version: string;
}

export interface ManifestExportResult {
  message: string;
}

// --- Model providers ---------------------------------------------------------------------------

/** The cloud providers the Settings page shows, in this order. */
export const CLOUD_PROVIDER_IDS = ["claude", "openai", "gemini", "mistral"] as const;
export type CloudProviderId = (typeof CLOUD_PROVIDER_IDS)[number];

export interface ProviderInfo {
  id: string;
  label: string;
  default_model?: string | null;
  models: string[];
  key_url?: string | null;
}

export type ProviderModelsBody =
  { provider: string; api_key?: string } | { provider: "edge"; edge_base_url: string; edge_api_key?: string };

export interface ModelDiscoveryResult {
  models: string[];
  error?: string | null;
}

export type ProviderTestBody =
  | { provider: string; api_key?: string; model?: string }
  | {
      provider: "edge";
      edge_provider: "openai_compatible";
      edge_model: string;
      edge_base_url: string;
      edge_api_key?: string;
    };

export interface ProviderTestResult {
  ok: boolean;
  error?: string | null;
}

export interface OllamaModels {
  models: string[];
  error?: string | null;
  network_hint?: string | null;
}

export interface OllamaCheck {
  ok: boolean;
  base_url: string;
  models: string[];
}

export interface OllamaDiagnostics {
  checked: OllamaCheck[];
}
