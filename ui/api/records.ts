// The JSON records the archive server sends and takes, as the user interface reads them.
// Field names are the server's. An optional field may also arrive as null, which counts as absent.

/** A vocabulary text: one of the known values, though the server may send any other text. */
export type Vocabulary<T extends string> = T | (string & {});

// --- The server itself -------------------------------------------------------------------------

export interface VersionRecord {
  build_id?: string | null;
  features?: string[] | null;
  app_root?: string | null;
  settings_path?: string | null;
  managed_server?: boolean | null;
}

export interface ServerStatus {
  indexed?: number | null;
  frameworks_root?: string | null;
  by_category?: Record<string, number> | null;
  by_media_kind?: Record<string, number> | null;
  active_provider?: string | null;
}

// --- The vault ---------------------------------------------------------------------------------

export interface SecurityStatus {
  enabled: boolean;
  unlocked: boolean;
  session_valid: boolean;
  needs_enrollment?: boolean | null;
  /** Always present while the vault is enabled. */
  auto_lock_minutes?: number;
  /** Always present while the vault is enabled, for example ["passphrase"]. */
  methods?: string[];
}

export interface VaultSession {
  session_token: string;
  status: SecurityStatus;
}

export interface LockVaultResult {
  status: SecurityStatus;
}

export interface EnrollVaultBody {
  passphrase: string;
  auto_lock_minutes: number;
}

export interface UnlockVaultBody {
  passphrase: string;
}

export interface SecuritySettingsBody {
  auto_lock_minutes: number;
}

/** The body of a failed answer. */
export interface ErrorBody {
  detail?: string | { message?: string | null } | null;
  message?: string | null;
}

// --- Archive items -----------------------------------------------------------------------------

export const SIGNIFICANCE_STATES = ["unknown", "temporary", "durable", "lifetime"] as const;
export type SignificanceState = (typeof SIGNIFICANCE_STATES)[number];

export const FUNCTIONAL_ROLES = [
  "unknown",
  "evidence",
  "reference",
  "draft",
  "memory",
  "canon",
  "inspiration",
  "working_material",
  "administrative",
] as const;
export type FunctionalRole = (typeof FUNCTIONAL_ROLES)[number];

export const RELEVANCE_HORIZONS = [
  "unknown",
  "five_minutes",
  "today",
  "this_week",
  "this_month",
  "long_term",
  "permanent",
] as const;
export type RelevanceHorizon = (typeof RELEVANCE_HORIZONS)[number];

export const EMOTIONAL_VALENCES = ["unknown", "positive", "negative", "neutral", "mixed"] as const;
export type EmotionalValence = (typeof EMOTIONAL_VALENCES)[number];

export const MEDIA_KINDS = ["document", "image", "video", "audio", "archive", "other"] as const;
export type MediaKind = (typeof MEDIA_KINDS)[number];

export interface LinkedEntity {
  entity_id: string;
  name: string;
}

export interface MeaningRecord {
  significance_state?: Vocabulary<SignificanceState> | null;
  functional_role?: Vocabulary<FunctionalRole> | null;
  relevance_horizon?: Vocabulary<RelevanceHorizon> | null;
  emotional_valence?: Vocabulary<EmotionalValence> | null;
  /** From 0 to 10. */
  emotional_intensity?: number | null;
  user_notes?: string | null;
  user_confirmed?: boolean | null;
  linked_entities?: LinkedEntity[] | null;
  /** Members this table does not name travel back to the server unchanged. */
  [extra: string]: unknown;
}

/** The eleven date fields of an item, in the order the timeline anchor reads them. */
export const TIMELINE_DATE_FIELDS = [
  "timeline_anchor_at",
  "imported_at",
  "indexed_at",
  "added_at",
  "import_time",
  "original_modified_at",
  "original_created_at",
  "modified_at",
  "created_at",
  "updated_at",
  "last_reweighted_at",
] as const;
export type TimelineDateField = (typeof TIMELINE_DATE_FIELDS)[number];

export type FrameworkDates = { [K in TimelineDateField]?: string | null };

/** One archived item; `path` is its identity. */
export interface FrameworkRecord extends FrameworkDates {
  path: string;
  title: string;
  file_name?: string | null;
  category?: string | null;
  document_form?: string | null;
  media_kind?: Vocabulary<MediaKind> | null;
  mime_type?: string | null;
  domain?: string | null;
  summary?: string | null;
  application?: string | null;
  storage_context?: string | null;
  storage_folder?: string | null;
  contexts?: string[] | null;
  tags?: string[] | null;
  key_concepts?: string[] | null;
  significance_state?: Vocabulary<SignificanceState> | null;
  significance_score?: number | null;
  /** From 0 to 1. */
  significance_confidence?: number | null;
  significance_reason?: string | null;
  linked_entities?: LinkedEntity[] | null;
  meaning?: MeaningRecord | null;
}

export interface SidecarExtraction {
  status?: string | null;
  parser?: string | null;
}

export interface VideoMetadata {
  duration?: number | null;
  duration_seconds?: number | null;
  width?: number | null;
  height?: number | null;
  codec_name?: string | null;
  codec?: string | null;
}

export interface FrameworkSidecar {
  extraction?: SidecarExtraction | null;
  extraction_status?: string | null;
  extracted_text_source?: string | null;
  ocr_confidence?: number | string | null;
  thumbnail_path?: string | null;
  video_metadata?: VideoMetadata | null;
}

export interface LineageStep {
  stage?: string | null;
  detail?: string | null;
}

export interface SourceProvenance {
  original_path?: string | null;
  ingest_mode?: string | null;
  imported_at?: string | null;
  import_requested_at?: string | null;
  original_preserved?: boolean | null;
  original_sha256?: string | null;
  payload_sha256?: string | null;
  transformation_lineage?: LineageStep[] | null;
}

export interface RelatedItem {
  path: string;
  title?: string | null;
  domain?: string | null;
  category?: string | null;
}

export interface FrameworkDetail extends FrameworkRecord {
  copy_path?: string | null;
  sidecar?: FrameworkSidecar | null;
  source_provenance?: SourceProvenance | null;
  related_items?: RelatedItem[] | null;
}

export interface GraphEdge {
  source: string;
  target: string;
}

export interface FrameworkGraph {
  nodes: FrameworkRecord[];
  edges: GraphEdge[];
}

export interface ListFrameworksOptions {
  category?: string;
  context?: string;
  limit?: number;
  offset?: number;
}

export interface FrameworkList {
  items: FrameworkRecord[];
}

export interface SearchResults {
  results: FrameworkRecord[];
}

export interface FrameworkConnections {
  connections: FrameworkRecord[];
}

export interface MetadataUpdateBody {
  path: string;
  category?: string;
  document_form?: string;
  storage_context?: string;
  tags?: string[];
  meaning?: MeaningRecord;
}

export interface MetadataUpdateResult {
  item: FrameworkRecord;
  changed_fields: string[];
}

export interface OntologyReviewResult {
  reviewed: number;
  changed: number;
  meaning_changed?: number | null;
}

// --- Entities ----------------------------------------------------------------------------------

export const ENTITY_TYPES = [
  "unknown",
  "person",
  "fictional_character",
  "organization",
  "project",
  "case",
  "concept",
  "place",
  "symbol",
  "doctrine",
] as const;
export type EntityType = (typeof ENTITY_TYPES)[number];

export interface EntityRecord {
  entity_id: string;
  name: string;
  entity_type?: Vocabulary<EntityType> | null;
  aliases?: string[] | null;
  domains?: string[] | null;
  canonical_status?: string | null;
}

export interface EntityList {
  entities: EntityRecord[];
}

export interface CreateEntityBody {
  name: string;
  entity_type: Vocabulary<EntityType>;
  aliases: string[];
  domains: string[];
  canonical_status: "unknown";
}

export interface CreatedEntity {
  entity: EntityRecord;
}

export interface LinkEntityBody {
  entity_id: string;
  path: string;
  link_type: string;
}

export interface LinkedItem {
  item: FrameworkRecord;
}

// --- Duplicates and ingestion jobs -------------------------------------------------------------

export interface DuplicateScanResult {
  duplicate_count: number;
}

export interface DuplicateCheckBody {
  /** Lower-case hex SHA-256 of the whole file. */
  sha256: string;
  file_name: string;
  size: number;
}

export interface DuplicateCheckResult {
  duplicate: boolean;
  /** Always present when `duplicate` is true. */
  matches?: FrameworkRecord[];
}

/** A job's status: "done" and "failed" end it; any other text means it still runs. */
export type IntakeJobStatus = Vocabulary<"done" | "failed">;

/** The steps the job card knows, in order. */
export const INTAKE_JOB_STEPS = ["Analyzing source...", "Classifying...", "Done"] as const;

export interface IntakeResult extends FrameworkRecord {
  prompt_version?: string | null;
  related_titles?: string[] | null;
}

export interface IntakeJob {
  id?: string | null;
  status: IntakeJobStatus;
  progress?: string | null;
  error?: string | null;
  /** Present once the status is "done". */
  result?: IntakeResult | null;
  metadata?: { prompt_version?: string | null; [extra: string]: unknown } | null;
}

export interface IngestStarted {
  job_id: string;
}

export interface UploadOptions {
  context_hint?: string;
  folder_hint?: string;
  allow_duplicate?: boolean;
}

// --- Local files -------------------------------------------------------------------------------

export const FILE_ENTRY_KINDS = ["drive", "folder", "file"] as const;
export type FileEntryKind = (typeof FILE_ENTRY_KINDS)[number];

export interface FileEntry {
  name: string;
  path: string;
  kind: Vocabulary<FileEntryKind>;
  /** Always present for files: the extension with its dot, "" when there is none. */
  extension?: string;
  mime_type?: string | null;
  size?: number | null;
  created_at?: string | null;
  modified_at?: string | null;
  imported_at?: string | null;
  date_archived?: string | null;
  file_count: number;
  folder_count: number;
  percent_of_parent?: number | null;
  cached?: boolean | null;
  truncated?: boolean | null;
  errors?: number | null;
  can_import?: boolean | null;
}

export interface ScanCache {
  entries: number;
  updated: boolean;
}

export interface FolderListing {
  current_path: string;
  parent_path?: string | null;
  home_path?: string | null;
  library_root?: string | null;
  cache: ScanCache;
  entries: FileEntry[];
}

export interface BrowseFilesOptions {
  path?: string;
  scan?: boolean;
  limit?: number;
}

export interface ImportFilesBody {
  paths: string[];
  context_hint: string;
  folder_hint: string;
  allow_duplicate?: true;
}

export interface ImportedJob {
  path: string;
  job_id: string;
}

export interface ImportError {
  path: string;
  error: string;
  duplicate: boolean;
  matches?: FrameworkRecord[] | null;
}

export interface ImportResult {
  jobs: ImportedJob[];
  errors: ImportError[];
}

// --- The Archivist -----------------------------------------------------------------------------

export interface ArchivistState {
  greeting: string;
  context: { indexed: number; [extra: string]: unknown };
  provider: string;
  prompt_version: string;
  routing_mode: string;
  effective_route: string;
  transcript_path?: string | null;
}

export interface ConsentRequest {
  id: string;
  label: string;
  detail?: string | null;
  /** The request goes back to the server whole, unknown members included. */
  [extra: string]: unknown;
}

export interface ArchivistReply {
  reply: string;
  provider?: string | null;
  prompt_version?: string | null;
  actions: unknown[];
  results: unknown[];
  consent_requests?: ConsentRequest[] | null;
  transcript_path?: string | null;
}

export interface ChatHistoryEntry {
  role: "user" | "assistant";
  /** Never empty. */
  text: string;
  /** ISO 8601 in UTC with milliseconds and "Z". */
  at: string;
}

export type ConsentDecision = "approve" | "deny";

export interface ConsentAnswer {
  decision: ConsentDecision;
  request: ConsentRequest;
}

// --- System paths ------------------------------------------------------------------------------

export interface PathBody {
  path?: string;
}
