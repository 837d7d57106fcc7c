// The Mapping page's constellation: lanes per domain on orbits around the well, items spiralling
// around their lane and pulled toward the well by their meaning weight, and the relation arcs.
import type { FrameworkRecord, GraphEdge } from "../api";
import { recordPath } from "./graphReply";
import { clamp, firstNonEmptyText, listLength, numberMember, objectMember, textMember } from "./recordFields";
import { tracePairs } from "./trace";

export const CONSTELLATION_SIZE = Object.freeze({ width: 1200, height: 800 });
export const WELL_CENTER = Object.freeze({ x: 600, y: 414 });
export const KEPT_EDGE_CAP = 120;
export const DRAWN_EDGE_CAP = 72;

export interface ConstellationNode {
  id: string;
  fw: FrameworkRecord;
  x: number;
  y: number;
  r: number;
  domain: string;
  meaningWeight: number;
}

export interface ConstellationLane {
  x: number;
  y: number;
  count: number;
  averageWeight: number;
}

export interface ConstellationStar {
  x: number;
  y: number;
  r: number;
  opacity: number;
  color: string;
}

export interface ConstellationComet {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  opacity: number;
  delay: number;
  duration: number;
}

export interface ConstellationLayout {
  nodes: ConstellationNode[];
  edges: GraphEdge[];
}

/** |h| mod 360 of the 31-polynomial hash over the UTF-16 code units, wrapped to signed 32 bits. */
export function constellationHue(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return Math.abs(h) % 360;
}

export const constellationJitter = (text: string): number => constellationHue(text) / 359;

export const constellationDomainColor = (key: string): string => `hsl(${constellationHue(key)} 68% 66%)`;

export function constellationGroupKey(record: FrameworkRecord): string {
  return firstNonEmptyText(record, ["domain", "category", "media_kind"]) ?? "misc";
}

const STATE_VALUES: Readonly<Record<string, number>> = { lifetime: 1, durable: 0.76, temporary: 0.22 };

export function constellationWeight(record: FrameworkRecord): number {
  const meaning = objectMember(record, "meaning");
  const state = textMember(meaning, "significance_state") ?? textMember(record, "significance_state") ?? "unknown";
  const stateValue = Object.hasOwn(STATE_VALUES, state) ? STATE_VALUES[state] : 0.44;
  const confidence = clamp(
    numberMember(record, "significance_confidence") ?? numberMember(record, "significance_score") ?? 0.45,
    0,
    1,
  );
  const intensity = clamp((numberMember(meaning, "emotional_intensity") ?? 0) / 10, 0, 1);
  const richness = clamp((listLength(record, "tags") + listLength(record, "key_concepts")) / 18, 0, 1);
  return clamp(0.5 * stateValue + 0.2 * confidence + 0.16 * intensity + 0.14 * richness, 0.16, 1);
}

/** (group key, item count), most items first; equal counts keep the order of first appearance. */
export function constellationLegend(records: readonly FrameworkRecord[]): [string, number][] {
  const counts = new Map<string, number>();
  for (const record of records) {
    const key = constellationGroupKey(record);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1]);
}

function laneOf(order: number, groupCount: number, count: number, weightSum: number): ConstellationLane {
  const averageWeight = weightSum / count;
  const base = order < 10 ? 180 : 262 + 56 * Math.floor(order / 10);
  const radius = base + 120 * (1 - averageWeight);
  const angle = -Math.PI / 2 + (2 * Math.PI * order) / Math.max(1, Math.min(groupCount, 10));
  return {
    x: WELL_CENTER.x + radius * Math.cos(angle),
    y: WELL_CENTER.y + 0.68 * radius * Math.sin(angle),
    count,
    averageWeight,
  };
}

/** The lanes by group key, in legend order. */
export function constellationLanes(
  records: readonly FrameworkRecord[],
  weights: readonly number[],
): Map<string, ConstellationLane> {
  const groups = new Map<string, { count: number; sum: number }>();
  records.forEach((record, index) => {
    const key = constellationGroupKey(record);
    const group = groups.get(key) ?? { count: 0, sum: 0 };
    group.count += 1;
    group.sum += weights[index];
    groups.set(key, group);
  });
  const ordered = [...groups].sort((a, b) => b[1].count - a[1].count);
  return new Map(ordered.map(([key, { count, sum }], order) => [key, laneOf(order, ordered.length, count, sum)]));
}

export function layoutConstellation(graph: {
  nodes: readonly FrameworkRecord[];
  edges: readonly GraphEdge[];
}): ConstellationLayout {
  const weights = graph.nodes.map(constellationWeight);
  const lanes = constellationLanes(graph.nodes, weights);
  const indexInGroup = new Map<string, number>();
  const nodes = graph.nodes.map((fw, index): ConstellationNode => {
    const domain = constellationGroupKey(fw);
    const lane = lanes.get(domain)!;
    const k = indexInGroup.get(domain) ?? 0;
    indexInGroup.set(domain, k + 1);
    const id = recordPath(fw);
    const v = weights[index];
    const j = constellationJitter(`${id}:jitter`);
    const phi = 2.399963 * k + 0.5 * (j - 0.5);
    const d = 10 + Math.sqrt(k + 1) * (8 + 8 * (1 - v)) + 14 * j;
    const px = lane.x + d * Math.cos(phi);
    const py = lane.y + 0.66 * d * Math.sin(phi);
    const pull = 0.08 + 0.42 * v;
    const richness = Math.min(
      1,
      (listLength(fw, "tags") + listLength(fw, "key_concepts") + 4 * (numberMember(fw, "significance_score") ?? 0.3)) /
        14,
    );
    return {
      id,
      fw,
      x: px * (1 - pull) + WELL_CENTER.x * pull,
      y: py * (1 - pull) + WELL_CENTER.y * pull,
      r: 1.4 + 2.2 * richness + 2.8 * v,
      domain,
      meaningWeight: v,
    };
  });
  const groupOf = new Map<string, string>();
  for (const node of nodes) if (!groupOf.has(node.id)) groupOf.set(node.id, node.domain);
  const inside: GraphEdge[] = [];
  const across: GraphEdge[] = [];
  for (const edge of graph.edges) {
    const source = groupOf.get(edge.source);
    const target = groupOf.get(edge.target);
    if (source === undefined || target === undefined) continue;
    (source === target ? inside : across).push(edge);
  }
  return { nodes, edges: [...inside, ...across].slice(0, KEPT_EDGE_CAP) };
}

/** The first 72 kept edges; with a domain isolated, every kept edge that touches it. */
export function drawnEdges(
  edges: readonly GraphEdge[],
  nodesById: ReadonlyMap<string, ConstellationNode>,
  isolatedDomain: string | null,
): GraphEdge[] {
  if (isolatedDomain === null) return edges.slice(0, DRAWN_EDGE_CAP);
  return edges.filter(
    (edge) =>
      nodesById.get(edge.source)?.domain === isolatedDomain || nodesById.get(edge.target)?.domain === isolatedDomain,
  );
}

/** Links between consecutive trace entries that are both on the map. */
export const traceLinks = (trace: readonly string[], nodesById: ReadonlyMap<string, ConstellationNode>) =>
  tracePairs(trace, nodesById);

export function indexConstellationNodes(nodes: readonly ConstellationNode[]): Map<string, ConstellationNode> {
  const index = new Map<string, ConstellationNode>();
  for (const node of nodes) if (!index.has(node.id)) index.set(node.id, node);
  return index;
}

export function buildConstellationStars(): ConstellationStar[] {
  return Array.from({ length: 180 }, (_, n) => ({
    x: 24 + ((79 * n) % 1152),
    y: 22 + ((137 * n) % 756),
    r: 0.45 + ((17 * n) % 10) / 10,
    opacity: 0.12 + ((23 * n) % 32) / 100,
    color: n % 9 === 0 ? `hsl(${constellationHue(`sky:${n}`)} 58% 72%)` : "#d8c7a3",
  }));
}

export function buildConstellationComets(): ConstellationComet[] {
  return Array.from({ length: 7 }, (_, n) => {
    const y1 = 80 + ((109 * n) % 620);
    const length = 110 + ((41 * n) % 90);
    const x1 = 80 + ((173 * n) % 980);
    return {
      x1,
      y1,
      x2: x1 + length,
      y2: y1 - 28 - ((19 * n) % 44),
      opacity: 0.08 + ((13 * n) % 18) / 100,
      delay: 2.6 * n,
      duration: 16 + ((7 * n) % 8),
    };
  });
}
