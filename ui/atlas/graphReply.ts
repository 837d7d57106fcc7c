// The graph reply as both map pages read it: a missing or non-list node list counts as empty, a
// missing edge list as none, and an edge that is no object with a text source and target is dropped.
import type { FrameworkGraph, FrameworkRecord, GraphEdge } from "../api";
import { textMember } from "./recordFields";

export interface MapGraph {
  nodes: readonly FrameworkRecord[];
  edges: readonly GraphEdge[];
}

export const EMPTY_MAP_GRAPH: MapGraph = Object.freeze({ nodes: [], edges: [] });

const isObject = (value: unknown): value is object =>
  value !== null && typeof value === "object" && !Array.isArray(value);

export function readGraphReply(reply: FrameworkGraph | null | undefined | unknown): MapGraph {
  if (!isObject(reply)) return EMPTY_MAP_GRAPH;
  const { nodes, edges } = reply as { nodes?: unknown; edges?: unknown };
  const records = Array.isArray(nodes) ? (nodes.filter(isObject) as FrameworkRecord[]) : [];
  const links: GraphEdge[] = [];
  if (Array.isArray(edges)) {
    for (const edge of edges) {
      const source = textMember(edge, "source");
      const target = textMember(edge, "target");
      if (source !== undefined && target !== undefined) links.push({ source, target });
    }
  }
  return { nodes: records, edges: links };
}

/** The item's path; the empty text when it has none. */
export const recordPath = (record: unknown): string => textMember(record, "path") ?? "";

/** The item's title; the empty text when it has none. */
export const recordTitle = (record: unknown): string => textMember(record, "title") ?? "";
