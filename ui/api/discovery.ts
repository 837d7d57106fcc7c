// Finding an archive server that matches this build. The host never tells the user interface its
// port, so every document searches the stored address, a default and both loopback names of each
// port the host may choose, in rounds, and remembers the best-scoring compatible server.
import { readStorage, removeStorage, writeStorage } from "../platform";
import { SERVER_BASE_STORAGE_KEY } from "./keys";
import type { ServerStatus, VersionRecord } from "./records";

export const DEFAULT_SERVER_URL = "http://localhost:7474";
export const CANDIDATE_PORTS: readonly number[] = Object.freeze(Array.from({ length: 52 }, (_, index) => 7474 + index));
export const REQUIRED_BUILD_ID = "20260505-multimodal-classifier-v1";
/** Required on top of `REQUIRED_FEATURES`, and tested before them. */
export const ARCHIVIST_CHAT_FEATURE = "archivist_chat";
export const REQUIRED_FEATURES: readonly string[] = Object.freeze([
  "archivist_core_intents",
  "windows_account_binding",
  "oauth_connector_wizard",
  "shared_classification_ontology",
  "living_ontology_dimensions",
  "classification_force_review",
  "presence_checks",
  "local_file_browser",
  "provenance_preserving_import",
  "file_scan_cache",
  "semantic_atlas_chains",
  "continuity_remote_manifest",
  "continuity_trust_anchor",
  "doctrine_kernel",
  "provenance_lineage_ledger",
  "archivist_shared_memory",
  "framework_detail_endpoint",
  "visual_detail_panes",
  "file_context_actions",
  "system_open_reveal_hooks",
  "archivist_consent_requests",
  "archivist_transcript_log",
  "performance_settings",
  "semantic_atlas_point_cloud",
  "semantic_atlas_meaning_view",
  "connector_advanced_manual_setup",
  "file_browser_view_modes",
  "search_suggestions",
  "meaning_inference_review",
  "constellation_starfield_polish",
  "settings_continuity_migration",
  "server_lifecycle_managed",
  "temporal_anchor_v1",
  "file_browser_previews",
  "docx_preview_fulltext",
  "video_preview_metadata",
  "multimodal_classifier_v1",
  "oauth_production_gated",
  "brannoch_brand_scaffold",
]);

export const DISCOVERY_MAX_ROUNDS = 120;
export const PROBE_TIMEOUT_MS = 900;
export const ROUND_PAUSE_MS = 500;

/** A server that answered /api/version. */
export interface AnsweredServer {
  base: string;
  version: VersionRecord;
}

// --- Timer seam --------------------------------------------------------------------------------

/** Arms `callback` after `ms` milliseconds and gives a function that disarms it. */
export type ScheduleTimer = (callback: () => void, ms: number) => () => void;

const realTimer: ScheduleTimer = (callback, ms) => {
  const handle = setTimeout(callback, ms);
  return () => clearTimeout(handle);
};

let scheduleTimer: ScheduleTimer = realTimer;

/** Replaces how discovery waits (probe time-outs, pauses); none restores the real timers. */
export function setDiscoveryTimer(timer: ScheduleTimer | null): void {
  scheduleTimer = timer ?? realTimer;
}

function pause(ms: number): Promise<void> {
  return new Promise((resolve) => {
    scheduleTimer(resolve, ms);
  });
}

// --- Module state ------------------------------------------------------------------------------

let cachedServerBase: string | null = null;
let pendingDiscovery: Promise<string> | null = null;

/** Forgets the chosen base and any discovery under way, as a new document would. */
export function resetDiscoveryState(): void {
  cachedServerBase = null;
  pendingDiscovery = null;
}

function cutTrailingSlash(text: string): string {
  return text.endsWith("/") ? text.slice(0, -1) : text;
}

export function getServerBaseSync(): string {
  if (cachedServerBase !== null) return cachedServerBase;
  const stored = readStorage("localStorage", SERVER_BASE_STORAGE_KEY);
  return stored !== null ? stored : DEFAULT_SERVER_URL;
}

export function setServerBase(url: string): void {
  const base = cutTrailingSlash(url);
  cachedServerBase = base;
  writeStorage("localStorage", SERVER_BASE_STORAGE_KEY, base);
}

export function resolveServerBase(force = false): Promise<string> {
  if (!force) {
    if (cachedServerBase !== null) return Promise.resolve(cachedServerBase);
    if (pendingDiscovery) return pendingDiscovery;
  }
  const discovery = discoverServer().finally(() => {
    // A newer (forced) discovery may hold the slot by now; leave it to that one.
    if (pendingDiscovery === discovery) pendingDiscovery = null;
  });
  pendingDiscovery = discovery;
  return discovery;
}

// --- Candidates, probes, compatibility, score --------------------------------------------------

export function buildCandidateList(stored: string | null | undefined): string[] {
  const raw: Array<string | null | undefined> = [stored, DEFAULT_SERVER_URL];
  for (const port of CANDIDATE_PORTS) {
    raw.push(`http://127.0.0.1:${port}`, `http://localhost:${port}`);
  }
  const seen = new Set<string>();
  const out: string[] = [];
  for (const entry of raw) {
    if (!entry || seen.has(entry)) continue;
    seen.add(entry);
    out.push(cutTrailingSlash(entry));
  }
  return out;
}

async function probeJson<T>(url: string): Promise<T | null> {
  const controller = new AbortController();
  const disarm = scheduleTimer(() => controller.abort(), PROBE_TIMEOUT_MS);
  try {
    const response = await fetch(url, { cache: "no-store", signal: controller.signal });
    if (!response.ok) return null;
    return (await response.json()) as T;
  } catch {
    return null;
  } finally {
    disarm();
  }
}

export function probeVersion(base: string): Promise<VersionRecord | null> {
  return probeJson<VersionRecord>(`${base}/api/version`);
}

export function probeStatus(base: string): Promise<ServerStatus | null> {
  return probeJson<ServerStatus>(`${base}/api/status`);
}

function featureList(version: VersionRecord | null | undefined): string[] {
  return Array.isArray(version?.features) ? version.features : [];
}

export function isCompatibleBuild(version: VersionRecord | null | undefined): boolean {
  if (!version || typeof version !== "object") return false;
  const features = featureList(version);
  if (!features.includes(ARCHIVIST_CHAT_FEATURE)) return false;
  if (version.build_id !== REQUIRED_BUILD_ID) return false;
  return REQUIRED_FEATURES.every((feature) => features.includes(feature));
}

function lowerText(value: unknown): string | null {
  return typeof value === "string" ? value.toLowerCase() : null;
}

export function scoreCandidate(
  base: string,
  version: VersionRecord,
  status: ServerStatus | null | undefined,
  storedBase: string | null | undefined,
): number {
  const root = lowerText(version.app_root) ?? lowerText(status?.frameworks_root) ?? "";
  const cfg = lowerText(version.settings_path) ?? "";
  const managed = version.managed_server === true;
  const roaming = (text: string) => text.includes("appdata\\roaming") || text.includes("appdata/roaming");
  let score = 0;
  if (managed) score += 3000;
  if (root.includes("com.velmora.desktop") || cfg.includes("com.velmora.desktop")) score += 1200;
  if (roaming(root)) score += 300;
  if (roaming(cfg)) score += 300;
  if (root.includes("\\git\\frameworks") || root.includes("/git/frameworks")) score -= 900;
  const indexed = typeof status?.indexed === "number" && Number.isFinite(status.indexed) ? status.indexed : 0;
  score += Math.min(indexed, 500);
  if (storedBase && base === cutTrailingSlash(storedBase)) score += managed ? 40 : -50;
  if (base.startsWith("http://127.0.0.1")) score += 2;
  return score;
}

export function describeNoCompatibleServer(answered: readonly AnsweredServer[]): string {
  const sentences = ["No compatible VELM0.RA backend is answering yet."];
  if (answered.length > 0) {
    const entries = answered.map(({ base, version }) => {
      const build = typeof version.build_id === "string" && version.build_id ? version.build_id : "unknown build";
      return `${base} (${build})`;
    });
    sentences.push(`Found: ${entries.join(", ")}.`);
  } else {
    sentences.push("No /api/version endpoint responded on the local ports.");
  }
  const offered = new Set(answered.flatMap(({ version }) => featureList(version)));
  const missing = REQUIRED_FEATURES.filter((feature) => !offered.has(feature));
  const list = missing.length > 0 ? missing.join(", ") : "the current feature set";
  sentences.push(`This UI requires build ${REQUIRED_BUILD_ID} with ${list}.`);
  sentences.push("Close older VELM0.RA windows if one is still running, then relaunch this build.");
  return sentences.join(" ");
}

// --- Discovery ---------------------------------------------------------------------------------

async function discoverServer(): Promise<string> {
  const storedBase = readStorage("localStorage", SERVER_BASE_STORAGE_KEY);
  const candidates = buildCandidateList(storedBase);
  const answered = new Map<string, AnsweredServer>();

  for (let round = 0; round < DISCOVERY_MAX_ROUNDS; round += 1) {
    const versions = await Promise.all(candidates.map((base) => probeVersion(base)));
    const compatible: AnsweredServer[] = [];
    candidates.forEach((base, index) => {
      const version = versions[index];
      if (!version) return;
      answered.set(base, { base, version });
      if (isCompatibleBuild(version)) compatible.push({ base, version });
    });

    if (compatible.length > 0) {
      const statuses = await Promise.all(compatible.map(({ base }) => probeStatus(base)));
      const scored = compatible.map(({ base, version }, index) => ({
        base,
        score: scoreCandidate(base, version, statuses[index], storedBase),
      }));
      // Array.prototype.sort is stable, so ties keep candidate order.
      scored.sort((a, b) => b.score - a.score);
      const chosen = scored[0].base;
      cachedServerBase = chosen;
      writeStorage("localStorage", SERVER_BASE_STORAGE_KEY, chosen);
      return chosen;
    }
    await pause(ROUND_PAUSE_MS);
  }

  cachedServerBase = null;
  removeStorage("localStorage", SERVER_BASE_STORAGE_KEY);
  throw new Error(describeNoCompatibleServer([...answered.values()]));
}
