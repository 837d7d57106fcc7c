// The settings record: its defaults and the normalisation every read passes through, so that no
// page has to test for a missing key.
import type { ConnectorConfig, ConnectorId, MaterializationPolicy } from "./accountRecords";
import type { Vocabulary } from "./records";

export const DEFAULT_CATEGORIES: readonly string[] = Object.freeze([
  "documents",
  "media",
  "projects",
  "reference",
  "creative",
  "technical",
  "miscellaneous",
]);

export type VisualQuality = "economy" | "balanced" | "high";

export interface PerformanceSettings {
  hardware_acceleration: boolean;
  prefer_discrete_gpu: boolean;
  visual_quality: Vocabulary<VisualQuality>;
  graph_particle_budget: number;
  worker_count: number;
}

export const DEFAULT_PERFORMANCE: Readonly<PerformanceSettings> = Object.freeze({
  hardware_acceleration: true,
  prefer_discrete_gpu: true,
  visual_quality: "balanced",
  graph_particle_budget: 1600,
  worker_count: 0,
});

export interface ThemePalette {
  primary: string;
  secondary: string;
  tertiary: string;
  accent: string;
  bg: string;
  surface: string;
  text: string;
}

/** The default palette; the application frame gives it out as `DEFAULT_THEME`. */
export const DEFAULT_THEME_PALETTE: Readonly<ThemePalette> = Object.freeze({
  primary: "#00d5ff",
  secondary: "#0ea5e9",
  tertiary: "#00ddff",
  accent: "#71cdf4",
  bg: "#09090b",
  surface: "#18181b",
  text: "#f4f4f5",
});

export const DEFAULT_TYPE_FOLDERS: Readonly<Record<string, string>> = Object.freeze({
  document: "documents",
  image: "images",
  video: "videos",
  audio: "audio",
  archive: "archives",
  other: "other",
});

export interface LibrarySettings {
  folder_strategy: string;
  allow_inferred_folders: boolean;
  inbox_folder: string;
  type_folders: Record<string, string>;
  known_contexts: string[];
}

export interface AccountSettings {
  local_account_id: string;
  local_display_name: string;
  os_account_bound: boolean;
  os_username: string;
  os_user_domain: string;
  os_user_sid: string;
  external_provider: string;
  external_email: string;
  external_status: string;
  trust_policy: string;
}

export interface AuthenticatorSettings {
  windows_hello_enabled: boolean;
  windows_hello_credential_id: string;
  totp_enabled: boolean;
  totp_secret: string;
  fido2_enabled: boolean;
  fido2_credential_id: string;
}

export type ContinuityChannel = string;

export interface ContinuitySettings {
  continuity_id: string;
  channel: ContinuityChannel;
  preserve_settings_between_builds: boolean;
  last_build_label: string;
  cloud_replication_enabled: boolean;
  remote_provider: Vocabulary<"" | ConnectorId>;
  remote_manifest_path: string;
  trust_anchor_id: string;
  last_handshake_at: string;
  remote_materialization_policy: Vocabulary<MaterializationPolicy>;
}

export interface ClassificationSettings {
  ontology_version: string;
  enable_deterministic_overrides: boolean;
  periodic_review_enabled: boolean;
  review_interval_hours: number;
  last_review_at: string;
  category_guidance: string;
  category_weights: Record<string, number>;
  form_category_defaults: Record<string, string>;
  keyword_rules: Record<string, string[]>;
  [extra: string]: unknown;
}

export type ArchivistRoutingMode =
  "follow_ai_preference" | "privacy_first" | "local_only" | "edge_only" | "cloud_only" | "quality_first";

export interface ArchivistSettings {
  enabled: boolean;
  auto_create_folders: boolean;
  system_prompt: string;
  routing_mode: Vocabulary<ArchivistRoutingMode>;
  allow_cloud_fallback: boolean;
  wake_on_open: boolean;
}

export interface MeaningFeedbackSettings {
  share_anonymized_classification_corrections: boolean;
  share_significance_feedback: boolean;
  share_emotional_weight_feedback: boolean;
  /** Always false: raw content is never shared. */
  raw_content_feedback_allowed: false;
  [extra: string]: unknown;
}

export type ProcessingPreference =
  "cloud_first" | "local_first" | "edge_first" | "cloud_only" | "local_only" | "edge_only";

export interface AiSettings {
  cloud_provider: string;
  /** May arrive as the mask "***", which reads as no key. */
  cloud_api_key: string;
  cloud_model: string;
  local_provider: string;
  local_model: string;
  local_base_url: string;
  edge_provider: string;
  edge_model: string;
  edge_base_url: string;
  /** May arrive as the mask "***", which reads as no key. */
  edge_api_key: string;
  preference: Vocabulary<ProcessingPreference>;
}

export interface SyncSettings {
  nas_address: string;
  sync_path: string;
  vpn_profile: string;
}

export interface TelegramSettings {
  /** May arrive as the mask "***". */
  bot_token: string;
  enabled: boolean;
}

/** The normalised settings record: every group and key present. */
export interface SettingsRecord {
  frameworks_root: string;
  server_port: number;
  categories: string[];
  library: LibrarySettings;
  account: AccountSettings;
  authenticators: AuthenticatorSettings;
  continuity: ContinuitySettings;
  classification: ClassificationSettings;
  archivist: ArchivistSettings;
  performance: PerformanceSettings;
  meaning_feedback: MeaningFeedbackSettings;
  connectors: Record<ConnectorId, ConnectorConfig>;
  ai: AiSettings;
  sync: SyncSettings;
  telegram: TelegramSettings;
  theme: ThemePalette;
}

/** The body of one save: exactly one top-level key of the record. */
export type SettingsPatch = { [K in keyof SettingsRecord]: Pick<SettingsRecord, K> }[keyof SettingsRecord];

/** The mask the server sends in place of a stored secret. */
export const SECRET_MASK = "***";

export const DEFAULT_MEANING_FEEDBACK: Readonly<MeaningFeedbackSettings> = Object.freeze({
  share_anonymized_classification_corrections: false,
  share_significance_feedback: false,
  share_emotional_weight_feedback: false,
  raw_content_feedback_allowed: false,
});

export const DEFAULT_CONNECTOR: Readonly<ConnectorConfig> = Object.freeze({
  enabled: false,
  client_id: "",
  client_secret: "",
  scopes: [],
  access_token: "",
  refresh_token: "",
  expires_at: 0,
  account_email: "",
  account_name: "",
  status: "not_configured",
  connected_at: "",
});

export const DEFAULT_CLASSIFICATION: Readonly<ClassificationSettings> = Object.freeze({
  ontology_version: "archive-ontology/v1.0.0",
  enable_deterministic_overrides: true,
  periodic_review_enabled: true,
  review_interval_hours: 24,
  last_review_at: "",
  category_guidance: "",
  category_weights: {
    documents: 1.15,
    media: 1,
    projects: 1,
    reference: 1.05,
    creative: 0.78,
    technical: 1,
    miscellaneous: 0.55,
  },
  form_category_defaults: {
    whitepaper: "documents",
    research_paper: "reference",
    legal_filing: "documents",
    report: "documents",
    specification: "technical",
    manual: "reference",
    transcript: "documents",
    note: "documents",
    dataset: "technical",
    presentation: "documents",
    image_asset: "media",
    video_asset: "media",
    audio_asset: "media",
    archive_bundle: "media",
    generic_asset: "miscellaneous",
  },
  keyword_rules: {
    legal_filing: [
      "affidavit",
      "complaint",
      "motion",
      "petition",
      "summons",
      "subpoena",
      "writ",
      "notice of motion",
      "order to show cause",
      "case no",
      "case number",
      "docket",
    ],
  },
});

const DEFAULT_LIBRARY: Readonly<LibrarySettings> = {
  folder_strategy: "type_then_context",
  allow_inferred_folders: true,
  inbox_folder: "_inbox",
  type_folders: DEFAULT_TYPE_FOLDERS,
  known_contexts: [],
};

const DEFAULT_ACCOUNT: Readonly<AccountSettings> = {
  local_account_id: "local-pending",
  local_display_name: "Local Owner",
  os_account_bound: false,
  os_username: "",
  os_user_domain: "",
  os_user_sid: "",
  external_provider: "",
  external_email: "",
  external_status: "unlinked",
  trust_policy: "local_first",
};

const DEFAULT_AUTHENTICATORS: Readonly<AuthenticatorSettings> = {
  windows_hello_enabled: false,
  windows_hello_credential_id: "",
  totp_enabled: false,
  totp_secret: "",
  fido2_enabled: false,
  fido2_credential_id: "",
};

const DEFAULT_CONTINUITY: Readonly<ContinuitySettings> = {
  continuity_id: "velmora-pending",
  channel: "stable",
  preserve_settings_between_builds: true,
  last_build_label: "",
  cloud_replication_enabled: false,
  remote_provider: "",
  remote_manifest_path: "velmora/continuity/manifest.json",
  trust_anchor_id: "trust-pending",
  last_handshake_at: "",
  remote_materialization_policy: "on_demand",
};

const DEFAULT_ARCHIVIST: Readonly<ArchivistSettings> = {
  enabled: true,
  auto_create_folders: true,
  system_prompt: "",
  routing_mode: "follow_ai_preference",
  allow_cloud_fallback: false,
  wake_on_open: true,
};

const DEFAULT_AI: Readonly<AiSettings> = {
  cloud_provider: "claude",
  cloud_api_key: "",
  cloud_model: "",
  local_provider: "ollama",
  local_model: "llama3.2",
  local_base_url: "http://localhost:11434",
  edge_provider: "openai_compatible",
  edge_model: "local-model",
  edge_base_url: "http://localhost:1234/v1",
  edge_api_key: "",
  preference: "cloud_first",
};

const DEFAULT_SYNC: Readonly<SyncSettings> = { nas_address: "", sync_path: "", vpn_profile: "" };

const DEFAULT_TELEGRAM: Readonly<TelegramSettings> = { bot_token: "", enabled: false };

type Loose = Record<string, unknown>;

function isObject(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** An absent or null group counts as an empty one. */
function group(value: unknown): Loose {
  return isObject(value) ? value : {};
}

/** A deep copy of a default, so that no caller can change the shared constants. */
function copy<T>(value: T): T {
  return structuredClone(value) as T;
}

/** Exactly the defaults' keys; a stored value wins unless it is absent or null. */
function keyDefaults<T extends object>(defaults: Readonly<T>, stored: unknown): T {
  const source = group(stored);
  const out: Loose = {};
  for (const [key, fallback] of Object.entries(defaults)) {
    const value = source[key];
    out[key] = value === undefined || value === null ? copy(fallback) : copy(value);
  }
  return out as T;
}

/** The defaults first, then every stored key over them, null included; extra keys stay. */
function layered<T extends object>(defaults: Readonly<T>, stored: unknown): T {
  return { ...copy(defaults), ...copy(group(stored)) } as T;
}

function normalizeCategories(stored: unknown): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  const storedList = Array.isArray(stored) ? stored : [];
  for (const category of [...DEFAULT_CATEGORIES, ...storedList]) {
    if (seen.has(category)) continue;
    seen.add(category);
    out.push(category);
  }
  return out;
}

function normalizeClassification(stored: unknown): ClassificationSettings {
  const source = group(stored);
  const merged = layered(DEFAULT_CLASSIFICATION, source);
  merged.category_weights = layered(DEFAULT_CLASSIFICATION.category_weights, source.category_weights);
  merged.form_category_defaults = layered(DEFAULT_CLASSIFICATION.form_category_defaults, source.form_category_defaults);
  merged.keyword_rules = layered(DEFAULT_CLASSIFICATION.keyword_rules, source.keyword_rules);
  return merged;
}

function normalizeLibrary(stored: unknown): LibrarySettings {
  const library = keyDefaults(DEFAULT_LIBRARY, stored);
  library.type_folders = layered(DEFAULT_TYPE_FOLDERS, group(stored).type_folders);
  return library;
}

function normalizeMeaningFeedback(stored: unknown): MeaningFeedbackSettings {
  return { ...layered(DEFAULT_MEANING_FEEDBACK, stored), raw_content_feedback_allowed: false };
}

function normalizeConnectors(stored: unknown): Record<ConnectorId, ConnectorConfig> {
  const source = group(stored);
  return {
    google: layered(DEFAULT_CONNECTOR, source.google),
    dropbox: layered(DEFAULT_CONNECTOR, source.dropbox),
  };
}

/**
 * Builds a complete settings record from the one the server sent, without touching the argument.
 * Only an absent or null value takes its default; a value of the wrong type passes unchanged.
 */
export function normalizeSettings(stored: unknown): SettingsRecord {
  if (!isObject(stored)) throw new TypeError("The settings record is not a JSON object.");
  const pick = <T>(key: string, fallback: T): T => {
    const value = stored[key];
    return (value === undefined || value === null ? fallback : copy(value)) as T;
  };
  return {
    frameworks_root: pick("frameworks_root", ""),
    server_port: pick("server_port", 7474),
    categories: normalizeCategories(stored.categories),
    library: normalizeLibrary(stored.library),
    account: keyDefaults(DEFAULT_ACCOUNT, stored.account),
    authenticators: keyDefaults(DEFAULT_AUTHENTICATORS, stored.authenticators),
    continuity: keyDefaults(DEFAULT_CONTINUITY, stored.continuity),
    classification: normalizeClassification(stored.classification),
    archivist: keyDefaults(DEFAULT_ARCHIVIST, stored.archivist),
    performance: keyDefaults(DEFAULT_PERFORMANCE, stored.performance),
    meaning_feedback: normalizeMeaningFeedback(stored.meaning_feedback),
    connectors: normalizeConnectors(stored.connectors),
    ai: keyDefaults(DEFAULT_AI, stored.ai),
    sync: keyDefaults(DEFAULT_SYNC, stored.sync),
    telegram: keyDefaults(DEFAULT_TELEGRAM, stored.telegram),
    theme: keyDefaults(DEFAULT_THEME_PALETTE, stored.theme),
  };
}

/** True when a secret field holds a value of its own: neither empty nor the server's mask. */
export function hasSecretValue(value: string | null | undefined): value is string {
  return !!value && value !== SECRET_MASK;
}
