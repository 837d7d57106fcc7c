// The drawn constellation: the map area with its backdrop, the vector layers under pan and wheel
// zoom, and the panels laid over it.
import { useRef, useState, type ReactNode } from "react";
import type { GraphEdge } from "../api";
import { constellationWheelZoom } from "./atlasView";
import { Comets, Decoration, NodeLayer, RelationArcs, TraceArcs, type NodeHandlers } from "./ConstellationDrawing";
import type { ConstellationComet, ConstellationNode, ConstellationStar } from "./constellationModel";
import { tertiaryAt } from "./ConstellationPanels";
import { useWheelZoom } from "./useWheelZoom";

const MAP_BACKGROUND =
  "radial-gradient(circle at 50% 54%, rgba(0,217,255,0.14), transparent 38%), " +
  "radial-gradient(circle at 24% 22%, rgba(230,240,247,0.08), transparent 30%), " +
  "radial-gradient(circle at 82% 78%, rgba(216,4,4,0.08), transparent 34%), " +
  "linear-gradient(135deg, #07111c, #03070c 64%, #080405)";

const GRID = {
  opacity: 0.25,
  backgroundImage: `linear-gradient(${tertiaryAt(20)} 1px, transparent 1px), linear-gradient(90deg, ${tertiaryAt(16)} 1px, transparent 1px)`,
  backgroundSize: "48px 48px",
  maskImage: "radial-gradient(circle, black, transparent 74%)",
  WebkitMaskImage: "radial-gradient(circle, black, transparent 74%)",
} as const;

export interface ConstellationMapProps {
  nodes: readonly ConstellationNode[];
  edges: readonly GraphEdge[];
  byId: ReadonlyMap<string, ConstellationNode>;
  links: readonly { from: ConstellationNode; to: ConstellationNode }[];
  stars: readonly ConstellationStar[];
  comets: readonly ConstellationComet[];
  isolatedDomain: string | null;
  hoveredId: string | null;
  selectedPath: string | null;
  handlers: NodeHandlers;
  /** The panels laid over the map. */
  children?: ReactNode;
}

export function ConstellationMap({ nodes, edges, byId, links, stars, comets, ...marks }: ConstellationMapProps) {
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const anchor = useRef<{ x: number; y: number } | null>(null);
  const [grabbing, setGrabbing] = useState(false);
  const mapArea = useRef<HTMLDivElement>(null);

  useWheelZoom(mapArea, (deltaY) => setZoom((current) => constellationWheelZoom(current, deltaY)));

  const release = () => {
    anchor.current = null;
    setGrabbing(false);
  };

  return (
    <div
      ref={mapArea}
      data-testid="constellation-map"
      className="relative min-w-0 flex-1 overflow-hidden select-none"
      style={{ background: MAP_BACKGROUND }}
    >
      <div className="pointer-events-none absolute inset-0" style={GRID} />
      <svg
        className={`absolute inset-0 h-full w-full ${grabbing ? "cursor-grabbing" : "cursor-grab"}`}
        viewBox="0 0 1200 800"
        preserveAspectRatio="xMidYMid meet"
        onMouseDown={(event) => {
          anchor.current = { x: event.clientX - pan.x, y: event.clientY - pan.y };
          setGrabbing(true);
        }}
        onMouseMove={(event) => {
          const held = anchor.current;
          if (held) setPan({ x: event.clientX - held.x, y: event.clientY - held.y });
        }}
        onMouseUp={release}
        onMouseLeave={release}
        onContextMenu={(event) => event.preventDefault()}
      >
        <defs>
          <filter id="constellationGlow" x="-100%" y="-100%" width="300%" height="300%">
            <feGaussianBlur stdDeviation="4" result="blur" />
            <feMerge>
              <feMergeNode in="blur" />
              <feMergeNode in="SourceGraphic" />
            </feMerge>
          </filter>
        </defs>
        <Comets comets={comets} />
        <g data-testid="constellation-view" transform={`translate(${pan.x} ${pan.y}) scale(${zoom})`}>
          <Decoration stars={stars} />
          <RelationArcs edges={edges} byId={byId} />
          <TraceArcs links={links} zoom={zoom} />
          <NodeLayer
            nodes={nodes}
            isolatedDomain={marks.isolatedDomain}
            hoveredId={marks.hoveredId}
            selectedPath={marks.selectedPath}
            handlers={marks.handlers}
          />
        </g>
      </svg>
      {marks.children}
      <p
        className="pointer-events-none absolute right-4 bottom-3 text-[10px]"
        style={{ color: "var(--vlm-text-muted)" }}
      >
        scroll to zoom - drag to pan - click a domain to isolate
      </p>
    </div>
  );
}
