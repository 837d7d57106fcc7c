// What both Atlas layers draw from: the laid-out archive and the page's current choices.
import type { AtlasEdge, AtlasNode, AtlasParticle } from "./atlasModel";
import type { AtlasMode } from "./atlasModes";
import type { AtlasView } from "./atlasView";

export interface AtlasTraceSegment {
  from: AtlasNode;
  to: AtlasNode;
}

export interface AtlasScene {
  mode: AtlasMode;
  view: AtlasView;
  isolatedDomain: string | null;
  nodes: readonly AtlasNode[];
  /** `atlasMeaningWeight` of each node, in the order of `nodes`. */
  weights: readonly number[];
  particles: readonly AtlasParticle[];
  edges: readonly AtlasEdge[];
  edgeBudget: number;
  traceSegments: readonly AtlasTraceSegment[];
  /** The hovered and the selected item's node. */
  highlighted: ReadonlySet<AtlasNode>;
}
