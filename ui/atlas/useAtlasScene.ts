// What the Atlas page draws: the laid-out field, the scene of the current view, and how it is
// drawn (the canvas where it is wanted and works, the vector overlay for the rest).
import { useMemo, type RefObject } from "react";
import type { PerformanceSettings } from "../api";
import {
  atlasMeaningWeight,
  buildParticles,
  indexNodesByPath,
  layoutArtifactNodes,
  layoutDomainClusters,
  resolveAtlasEdges,
  type AtlasNode,
} from "./atlasModel";
import { atlasEdgeBudget, type AtlasMode } from "./atlasModes";
import { atlasOverlayMarks } from "./atlasOverlay";
import type { AtlasScene } from "./atlasScene";
import type { AtlasView } from "./atlasView";
import { EMPTY_MAP_GRAPH, type MapGraph } from "./graphReply";
import { tracePairs } from "./trace";
import { useAtlasCanvas } from "./useAtlasCanvas";

export interface AtlasSceneInput {
  graph: MapGraph | null;
  performance: PerformanceSettings;
  mode: AtlasMode;
  view: AtlasView;
  isolatedDomain: string | null;
  trace: readonly string[];
  hovered: AtlasNode | null;
  selected: { path: string } | null;
}

export function useAtlasScene(
  { graph, performance, mode, view, isolatedDomain, trace, hovered, selected }: AtlasSceneInput,
  viewport: RefObject<HTMLDivElement | null>,
  canvas: RefObject<HTMLCanvasElement | null>,
) {
  const records = (graph ?? EMPTY_MAP_GRAPH).nodes;
  const graphEdges = (graph ?? EMPTY_MAP_GRAPH).edges;
  const clusters = useMemo(() => layoutDomainClusters(records), [records]);
  const nodes = useMemo(() => layoutArtifactNodes(records, clusters), [records, clusters]);
  const weights = useMemo(() => nodes.map((node) => atlasMeaningWeight(node.framework)), [nodes]);
  const budget = performance.graph_particle_budget;
  const quality = performance.visual_quality;
  const particles = useMemo(() => buildParticles(nodes, budget, quality), [nodes, budget, quality]);
  const byPath = useMemo(() => indexNodesByPath(nodes), [nodes]);
  const edges = useMemo(
    () => resolveAtlasEdges(graphEdges, byPath, isolatedDomain),
    [graphEdges, byPath, isolatedDomain],
  );
  const traceSegments = useMemo(() => tracePairs(trace, byPath), [trace, byPath]);
  const selectedNode = selected ? (byPath.get(selected.path) ?? null) : null;
  const highlighted = useMemo(
    () => new Set([hovered, selectedNode].filter((node): node is AtlasNode => node !== null)),
    [hovered, selectedNode],
  );
  const edgeBudget = atlasEdgeBudget(mode, isolatedDomain);
  const wantsCanvas = performance.hardware_acceleration === true && quality !== "economy";

  const scene = useMemo<AtlasScene>(
    () => ({ mode, view, isolatedDomain, nodes, weights, particles, edges, edgeBudget, traceSegments, highlighted }),
    [mode, view, isolatedDomain, nodes, weights, particles, edges, edgeBudget, traceSegments, highlighted],
  );
  const ready = graph !== null && nodes.length > 0;
  const { canvasUsable } = useAtlasCanvas(viewport, canvas, ready ? scene : null, ready && wantsCanvas);
  const canvasUsed = wantsCanvas && canvasUsable;
  const marks = useMemo(
    () =>
      atlasOverlayMarks({
        scene,
        clusters,
        canvasUsed,
        hardwareAcceleration: performance.hardware_acceleration === true,
        hovered,
        selected: selectedNode,
      }),
    [scene, clusters, canvasUsed, performance.hardware_acceleration, hovered, selectedNode],
  );

  return { clusters, nodes, ready, canvasUsed, marks };
}
