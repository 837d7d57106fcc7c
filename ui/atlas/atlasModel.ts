// The Atlas's layout: hash and seeded generator, colours and record texts, the meaning weight,
// clusters per domain, items around them, particles around items, and the edges between them.
// Every random choice is seeded by a hash of the item's path, so one archive always gives one picture.
import type { FrameworkRecord, GraphEdge } from "../api";
import { CATEGORY_COLORS } from "../frame";
import { recordPath } from "./graphReply";
import { clamp, firstNonEmptyText, numberMember, objectMember, textMember, underscoresAsBlanks } from "./recordFields";

export const ATLAS_WORLD = Object.freeze({ width: 1400, height: 820 });
export const ATLAS_FALLBACK_COLOR = "#22d3ee";
const WORLD_CENTER = { x: 700, y: 410 };
const DEFAULT_PARTICLE_BUDGET = 1600;

export interface AtlasPoint {
  x: number;
  y: number;
}

export interface AtlasCluster {
  domain: string;
  count: number;
  color: string;
  center: AtlasPoint;
}

export interface AtlasNode {
  framework: FrameworkRecord;
  domain: string;
  color: string;
  x: number;
  y: number;
}

export interface AtlasParticle {
  id: string;
  x: number;
  y: number;
  r: number;
  color: string;
  opacity: number;
  domain: string;
}

export interface AtlasEdge {
  source: AtlasNode;
  target: AtlasNode;
  active: boolean;
}

/** 32-bit FNV-1a over the text's UTF-16 code units. */
export function fnv1a32(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619);
  }
  return hash >>> 0;
}

/** A generator of numbers in [0, 1), fixed by its seed; a seed of 0 counts as 1. */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0 || 1;
  return () => {
    let t = Math.imul(state ^ (state >>> 15), state | 1);
    const u = Math.imul(t ^ (t >>> 7), t | 61);
    t = (t ^ (t + u)) >>> 0;
    state = t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const atlasHue = (text: string): number => fnv1a32(text) % 360;

export function atlasDomainColor(key: string, fallback: string = ATLAS_FALLBACK_COLOR): string {
  return key.trim() === "" ? fallback : `hsl(${atlasHue(key)} 74% 58%)`;
}

export function atlasClusterKey(record: FrameworkRecord): string {
  return firstNonEmptyText(record, ["domain", "storage_context", "category"]) ?? "unsorted";
}

export function atlasFormLabel(record: FrameworkRecord): string {
  return underscoresAsBlanks(firstNonEmptyText(record, ["document_form", "category", "media_kind"]) ?? "artifact");
}

/** The meaning's state, else the record's own, else "unknown"; only absent values fall back. */
function significanceState(record: FrameworkRecord): string {
  return (
    textMember(objectMember(record, "meaning"), "significance_state") ??
    textMember(record, "significance_state") ??
    "unknown"
  );
}

function meaningLabel(record: FrameworkRecord, key: string, fallback: string): string {
  const value = textMember(objectMember(record, "meaning"), key);
  return value === undefined ? fallback : underscoresAsBlanks(value);
}

export function atlasMeaningSummary(record: FrameworkRecord): string {
  return [
    significanceState(record),
    meaningLabel(record, "functional_role", "unknown role"),
    meaningLabel(record, "relevance_horizon", "unknown horizon"),
  ].join(" / ");
}

const STATE_WEIGHTS: Readonly<Record<string, number>> = { lifetime: 1, durable: 0.72, temporary: 0.28 };

export function atlasMeaningWeight(record: FrameworkRecord): number {
  const state = significanceState(record);
  const s = Object.hasOwn(STATE_WEIGHTS, state) ? STATE_WEIGHTS[state] : 0.44;
  const c = clamp(numberMember(record, "significance_confidence") ?? 0.5, 0, 1);
  const a = clamp((numberMember(objectMember(record, "meaning"), "emotional_intensity") ?? 0) / 10, 0, 1);
  return clamp(0.62 * s + 0.2 * c + 0.18 * a, 0.2, 1);
}

/**
 * A text longer than the limit becomes its first limit − 1 code units and "..."; a cut that would
 * split a surrogate pair falls one unit earlier.
 */
export function truncateLabel(text: string, limit = 28): string {
  if (text.length <= limit) return text;
  let cut = Math.max(0, limit - 1);
  const before = text.charCodeAt(cut - 1);
  if (cut > 0 && before >= 0xd800 && before <= 0xdbff) cut -= 1;
  return `${text.slice(0, cut)}...`;
}

function categoryColor(record: FrameworkRecord): string {
  const category = textMember(record, "category");
  return category !== undefined && Object.hasOwn(CATEGORY_COLORS, category)
    ? CATEGORY_COLORS[category]
    : ATLAS_FALLBACK_COLOR;
}

function clusterCenter(index: number, clusterCount: number): AtlasPoint {
  const inner = index < 8;
  const radius = inner ? 250 : 330 + Math.floor(index / 8) * 62;
  const turn = inner ? index / Math.max(1, Math.min(clusterCount, 8)) : (index * 1.618) % 1;
  const angle = -Math.PI / 2 + turn * 2 * Math.PI;
  return { x: WORLD_CENTER.x + Math.cos(angle) * radius, y: WORLD_CENTER.y + Math.sin(angle) * radius * 0.7 };
}

/** One cluster per key, largest first; equal counts keep the order of first appearance. */
export function layoutDomainClusters(records: readonly FrameworkRecord[]): AtlasCluster[] {
  const found = new Map<string, { count: number; color: string }>();
  for (const record of records) {
    const key = atlasClusterKey(record);
    const entry = found.get(key);
    if (entry) entry.count += 1;
    else found.set(key, { count: 1, color: atlasDomainColor(key, categoryColor(record)) });
  }
  const ordered = [...found].sort((a, b) => b[1].count - a[1].count);
  return ordered.map(([domain, { count, color }], index) => ({
    domain,
    count,
    color,
    center: clusterCenter(index, ordered.length),
  }));
}

/** Every record placed around its cluster's centre on a seeded golden-angle spiral. */
export function layoutArtifactNodes(
  records: readonly FrameworkRecord[],
  clusters: readonly AtlasCluster[],
): AtlasNode[] {
  const byKey = new Map(clusters.map((cluster) => [cluster.domain, cluster]));
  const seen = new Map<string, number>();
  return records.map((framework) => {
    const domain = atlasClusterKey(framework);
    const cluster = byKey.get(domain) ?? clusters[0];
    const o = seen.get(domain) ?? 0;
    seen.set(domain, o + 1);
    const center = cluster?.center ?? WORLD_CENTER;
    const g = seededRandom(fnv1a32(`${recordPath(framework)}:${domain}`));
    const angle = o * 2.399963 + (g() - 0.5) * 0.55;
    const distance = 22 + Math.sqrt(o + 1) * 15 + 2 * Math.floor(o / 8);
    const x = center.x + Math.cos(angle) * distance + (g() - 0.5) * 16;
    const y = center.y + Math.sin(angle) * distance * 0.72 + (g() - 0.5) * 16;
    return { framework, domain, color: cluster?.color ?? ATLAS_FALLBACK_COLOR, x, y };
  });
}

const QUALITY_FACTORS: Readonly<Record<string, number>> = { high: 1.45, economy: 0.55 };

/** The particle total before it is shared out: a budget that is no finite number counts as 1600. */
export function particleTotal(budget: unknown, quality: unknown): number {
  const base = typeof budget === "number" && Number.isFinite(budget) ? budget : DEFAULT_PARTICLE_BUDGET;
  const factor = typeof quality === "string" && Object.hasOwn(QUALITY_FACTORS, quality) ? QUALITY_FACTORS[quality] : 1;
  return clamp(Math.floor(base * factor + 0.5), 260, 1800);
}

/** A still cloud of particles around every item; at least one per item. */
export function buildParticles(nodes: readonly AtlasNode[], budget: unknown, quality: unknown): AtlasParticle[] {
  if (nodes.length === 0) return [];
  const perItem = Math.max(1, Math.floor(particleTotal(budget, quality) / nodes.length));
  const particles: AtlasParticle[] = [];
  for (const node of nodes) {
    const path = recordPath(node.framework);
    const g = seededRandom(fnv1a32(`particles:${path}`));
    for (let k = 0; k < perItem; k += 1) {
      const angle = g() * 2 * Math.PI;
      const distance = g() ** 0.72 * (18 + g() * 34);
      particles.push({
        id: `${path}:${k}`,
        x: node.x + Math.cos(angle) * distance,
        y: node.y + Math.sin(angle) * distance * 0.62,
        r: 0.9 + g() * 1.7,
        opacity: 0.42 + g() * 0.48,
        color: node.color,
        domain: node.domain,
      });
    }
  }
  return particles;
}

/** The placed items by path (the first item wins a repeated path). */
export function indexNodesByPath(nodes: readonly AtlasNode[]): Map<string, AtlasNode> {
  const index = new Map<string, AtlasNode>();
  for (const node of nodes) {
    const path = recordPath(node.framework);
    if (!index.has(path)) index.set(path, node);
  }
  return index;
}

/** The graph's edges between placed items, in the graph's order; active when either end is in focus. */
export function resolveAtlasEdges(
  edges: readonly GraphEdge[],
  nodes: readonly AtlasNode[] | ReadonlyMap<string, AtlasNode>,
  isolatedDomain: string | null,
): AtlasEdge[] {
  const index = nodes instanceof Map ? nodes : indexNodesByPath(nodes as readonly AtlasNode[]);
  const resolved: AtlasEdge[] = [];
  for (const edge of edges) {
    const source = index.get(edge.source);
    const target = index.get(edge.target);
    if (!source || !target) continue;
    const active = isolatedDomain === null || source.domain === isolatedDomain || target.domain === isolatedDomain;
    resolved.push({ source, target, active });
  }
  return resolved;
}

/** Whether an item or particle of the domain is in focus under the isolation. */
export const inFocus = (domain: string, isolatedDomain: string | null): boolean =>
  isolatedDomain === null || domain === isolatedDomain;
