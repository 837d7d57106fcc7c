// The Atlas's vector layer as data: what the SVG overlay draws, computed without React or the DOM.
import {
  atlasFormLabel,
  atlasMeaningSummary,
  inFocus,
  truncateLabel,
  type AtlasCluster,
  type AtlasNode,
} from "./atlasModel";
import { TRACE_COLOR } from "./atlasCanvas";
import type { AtlasScene } from "./atlasScene";
import { recordPath, recordTitle } from "./graphReply";
import { clamp } from "./recordFields";

export interface LineMark {
  key: string;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  color: string;
  width: number;
  opacity: number;
}

export interface DiscMark {
  key: string;
  x: number;
  y: number;
  r: number;
  color: string;
  opacity: number;
  glow: boolean;
}

export interface ClusterMark {
  domain: string;
  x: number;
  y: number;
  radius: number;
  color: string;
  width: number;
  opacity: number;
  label: { text: string; x: number; y: number; size: number; color: string } | null;
}

export interface ItemMark {
  node: AtlasNode;
  key: string;
  x: number;
  y: number;
  r: number;
  color: string;
  opacity: number;
  outlineWidth: number;
  /** Meaning mode only: a glowing halo and a ring around the core. */
  halo: { r: number; opacity: number } | null;
  ring: { r: number; width: number; opacity: number } | null;
}

export interface CardMark {
  key: string;
  x: number;
  y: number;
  color: string;
  title: string;
  subtitle: string;
}

export interface AtlasOverlayMarks {
  edges: LineMark[];
  traces: LineMark[];
  particles: DiscMark[];
  clusters: ClusterMark[];
  items: ItemMark[];
  cards: CardMark[];
}

export interface AtlasOverlayInputs {
  scene: AtlasScene;
  clusters: readonly AtlasCluster[];
  /** The canvas draws the bulk; the overlay then carries only rings, labels and up to two items. */
  canvasUsed: boolean;
  hardwareAcceleration: boolean;
  hovered: AtlasNode | null;
  selected: AtlasNode | null;
}

const IN_FOCUS_LABEL = "#d4d4d8";
const OUT_OF_FOCUS_LABEL = "#52525b";

function edgeMarks({ scene }: AtlasOverlayInputs): LineMark[] {
  const lineage = scene.mode === "lineage";
  return scene.edges.slice(0, scene.edgeBudget).map(({ source, target, active }, index) => ({
    key: `edge:${index}`,
    x1: source.x,
    y1: source.y,
    x2: target.x,
    y2: target.y,
    color: source.color,
    width: active ? (lineage ? 2.6 : 1.7) : 0.55,
    opacity: active ? (lineage ? 0.34 : 0.18) : 0.012,
  }));
}

function traceMarks({ scene }: AtlasOverlayInputs): LineMark[] {
  return scene.traceSegments.map(({ from, to }, index) => ({
    key: `trace:${index}`,
    x1: from.x,
    y1: from.y,
    x2: to.x,
    y2: to.y,
    color: TRACE_COLOR,
    width: 3.5,
    opacity: 0.9,
  }));
}

function particleMarks({ scene, hardwareAcceleration }: AtlasOverlayInputs): DiscMark[] {
  if (scene.mode === "lineage") return [];
  const dim = scene.mode === "artifact" ? 0.38 : 1;
  return scene.particles.map((particle) => {
    const focus = inFocus(particle.domain, scene.isolatedDomain);
    return {
      key: particle.id,
      x: particle.x,
      y: particle.y,
      r: particle.r,
      color: particle.color,
      opacity: focus ? particle.opacity * dim : 0.045,
      glow: focus && hardwareAcceleration,
    };
  });
}

function clusterMarks({ scene, clusters }: AtlasOverlayInputs): ClusterMark[] {
  const { isolatedDomain, mode } = scene;
  return clusters.map((cluster, index) => {
    const focus = inFocus(cluster.domain, isolatedDomain);
    const isolated = cluster.domain === isolatedDomain;
    const labelled = isolated || mode === "domain" || (isolatedDomain === null && index < 9 && cluster.count > 1);
    return {
      domain: cluster.domain,
      x: cluster.center.x,
      y: cluster.center.y,
      radius: clamp(9 * cluster.count, 28, 92),
      color: cluster.color,
      width: focus ? 2.2 : 1,
      opacity: focus ? 0.32 : 0.06,
      label: labelled
        ? {
            text: truncateLabel(cluster.domain, isolated ? 42 : 30),
            x: cluster.center.x + 12,
            y: cluster.center.y - 12,
            size: isolated ? 15 : 11,
            color: focus ? IN_FOCUS_LABEL : OUT_OF_FOCUS_LABEL,
          }
        : null,
    };
  });
}

function itemMark(node: AtlasNode, weight: number, selected: boolean, scene: AtlasScene): ItemMark {
  const meaning = scene.mode === "meaning";
  const focus = inFocus(node.domain, scene.isolatedDomain);
  const r = meaning ? 4.5 + 7 * weight + (selected ? 2 : 0) : selected ? 8 : 5;
  const haloRadius = 11 + 24 * weight;
  return {
    node,
    key: recordPath(node.framework),
    x: node.x,
    y: node.y,
    r,
    color: node.color,
    opacity: focus ? (meaning ? 0.72 + 0.28 * weight : 0.98) : 0.14,
    outlineWidth: selected ? 2 : 0.7,
    halo: meaning ? { r: haloRadius, opacity: focus ? 0.06 + 0.1 * weight : 0.018 } : null,
    ring: meaning
      ? { r: haloRadius * 0.72, width: 1.2 + 2.6 * weight, opacity: focus ? 0.16 + 0.34 * weight : 0.04 }
      : null,
  };
}

/** The hovered and the selected item, one entry per node. */
function markedNodes({ hovered, selected }: AtlasOverlayInputs): AtlasNode[] {
  const marked: AtlasNode[] = [];
  if (hovered) marked.push(hovered);
  if (selected && selected !== hovered) marked.push(selected);
  return marked;
}

function itemMarks(inputs: AtlasOverlayInputs): ItemMark[] {
  const { scene, canvasUsed, selected } = inputs;
  if (!canvasUsed)
    return scene.nodes.map((node, index) => itemMark(node, scene.weights[index] ?? 0.2, node === selected, scene));
  const weightOf = (node: AtlasNode) => scene.weights[scene.nodes.indexOf(node)] ?? 0.2;
  return markedNodes(inputs).map((node) => itemMark(node, weightOf(node), node === selected, scene));
}

function cardMarks(inputs: AtlasOverlayInputs): CardMark[] {
  const meaning = inputs.scene.mode === "meaning";
  return markedNodes(inputs).map((node) => ({
    key: recordPath(node.framework),
    x: node.x,
    y: node.y,
    color: node.color,
    title: truncateLabel(recordTitle(node.framework), 31),
    subtitle: meaning
      ? truncateLabel(atlasMeaningSummary(node.framework), 34)
      : `${atlasFormLabel(node.framework)} / ${truncateLabel(node.domain, 24)}`,
  }));
}

export function atlasOverlayMarks(inputs: AtlasOverlayInputs): AtlasOverlayMarks {
  const bulk = !inputs.canvasUsed;
  return {
    edges: bulk ? edgeMarks(inputs) : [],
    traces: bulk ? traceMarks(inputs) : [],
    particles: bulk ? particleMarks(inputs) : [],
    clusters: clusterMarks(inputs),
    items: itemMarks(inputs),
    cards: cardMarks(inputs),
  };
}
