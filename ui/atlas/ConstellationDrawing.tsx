// The constellation's vector layers: comets, orbit decoration and the well, relation arcs, the
// trace and the items.
import { memo, type MouseEvent } from "react";
import type { GraphEdge } from "../api";
import {
  constellationDomainColor,
  type ConstellationComet,
  type ConstellationNode,
  type ConstellationStar,
} from "./constellationModel";
import { recordTitle } from "./graphReply";

const RING_RADII = [150, 245, 345];
const SPOKE_ANGLES = [0, 30, 60, 90, 120, 150];

export const Comets = memo(function Comets({ comets }: { comets: readonly ConstellationComet[] }) {
  return (
    <g opacity={0.8}>
      {comets.map((comet, n) => (
        <line
          key={n}
          className="constellation-comet"
          x1={comet.x1}
          y1={comet.y1}
          x2={comet.x2}
          y2={comet.y2}
          stroke="#d8c7a3"
          strokeWidth={0.8}
          strokeLinecap="round"
          strokeOpacity={comet.opacity}
          style={{ animationDelay: `${comet.delay}s`, animationDuration: `${comet.duration}s` }}
        />
      ))}
    </g>
  );
});

export const Decoration = memo(function Decoration({ stars }: { stars: readonly ConstellationStar[] }) {
  return (
    <g opacity={0.58}>
      {RING_RADII.map((r) => (
        <circle
          key={r}
          cx={600}
          cy={410}
          r={r}
          fill="none"
          stroke="#4a8b98"
          strokeWidth={1}
          strokeOpacity={0.22}
          strokeDasharray={r === 245 ? "7 8" : undefined}
        />
      ))}
      {SPOKE_ANGLES.map((degrees) => {
        const angle = (degrees * Math.PI) / 180;
        const dx = Math.cos(angle) * 430;
        const dy = Math.sin(angle) * 430;
        return (
          <line
            key={degrees}
            x1={600 - dx}
            y1={410 - dy}
            x2={600 + dx}
            y2={410 + dy}
            stroke="#4a8b98"
            strokeOpacity={0.08}
          />
        );
      })}
      {stars.map((star, n) => (
        <circle key={n} cx={star.x} cy={star.y} r={star.r} fill={star.color} fillOpacity={star.opacity} />
      ))}
      <circle cx={600} cy={410} r={42} fill="rgba(216,199,163,0.08)" stroke="#d8c7a3" strokeOpacity={0.28} />
      <circle cx={600} cy={410} r={6} fill="#f8edcf" fillOpacity={0.86} filter="url(#constellationGlow)" />
      <text x={600} y={467} textAnchor="middle" fontSize={10} fill="#d8c7a3" opacity={0.68} letterSpacing={2.8}>
        USER KNOWLEDGE WELL
      </text>
    </g>
  );
});

const arc = (from: { x: number; y: number }, to: { x: number; y: number }, lift: number) =>
  `M ${from.x} ${from.y} Q ${(from.x + to.x) / 2} ${(from.y + to.y) / 2 - lift} ${to.x} ${to.y}`;

export const RelationArcs = memo(function RelationArcs({
  edges,
  byId,
}: {
  edges: readonly GraphEdge[];
  byId: ReadonlyMap<string, ConstellationNode>;
}) {
  return (
    <g data-testid="constellation-edges">
      {edges.map((edge, index) => {
        const from = byId.get(edge.source);
        const to = byId.get(edge.target);
        if (!from || !to) return null;
        return (
          <path
            key={index}
            d={arc(from, to, 12)}
            fill="none"
            stroke="#d8c7a3"
            strokeOpacity={0.24}
            strokeWidth={1.35}
            strokeLinecap="round"
          />
        );
      })}
    </g>
  );
});

export function TraceArcs({
  links,
  zoom,
}: {
  links: readonly { from: ConstellationNode; to: ConstellationNode }[];
  zoom: number;
}) {
  return (
    <g data-testid="constellation-trace">
      {links.map(({ from, to }, i) => (
        <path
          key={i}
          className="map-trace-pulse"
          d={arc(from, to, 20 + 1.5 * i)}
          fill="none"
          stroke="#f8edcf"
          strokeOpacity={0.92}
          strokeWidth={Math.max(2.4, 3.6 / zoom)}
          strokeLinecap="round"
          strokeLinejoin="round"
        />
      ))}
    </g>
  );
}

export interface NodeHandlers {
  onClick: (node: ConstellationNode, event: MouseEvent) => void;
  onMenu: (node: ConstellationNode, event: MouseEvent) => void;
  onHover: (node: ConstellationNode | null) => void;
}

const EASE = { transition: "r 160ms ease, fill-opacity 160ms ease" };

function NodeMark({
  node,
  index,
  focus,
  marked,
  handlers,
}: {
  node: ConstellationNode;
  index: number;
  focus: boolean;
  marked: boolean;
  handlers: NodeHandlers;
}) {
  const t = 0.75 + ((17 * index) % 30) / 100;
  const color = constellationDomainColor(node.domain);
  const w = node.meaningWeight;
  const cross = node.r + 4 + 3 * w;
  return (
    <g
      transform={`translate(${node.x} ${node.y})`}
      data-node={node.id}
      className="cursor-pointer"
      onClick={(event) => handlers.onClick(node, event)}
      onContextMenu={(event) => handlers.onMenu(node, event)}
      onMouseEnter={() => handlers.onHover(node)}
      onMouseLeave={() => handlers.onHover(null)}
    >
      <circle
        r={node.r + 7 + 8 * w}
        fill={color}
        fillOpacity={!focus ? 0.006 : marked ? 0.2 : 0.04 + 0.1 * w}
        filter="url(#constellationGlow)"
      />
      <g stroke={color} strokeOpacity={focus ? 0.38 * t : 0.045} strokeWidth={marked ? 1.6 : 0.65}>
        <line x1={-cross} x2={cross} y1={0} y2={0} />
        <line x1={0} x2={0} y1={-cross} y2={cross} />
      </g>
      <circle
        r={node.r}
        fill={marked ? "#f8edcf" : color}
        stroke={marked ? "#f3e6c8" : undefined}
        strokeWidth={marked ? 1.3 : undefined}
        fillOpacity={!focus ? 0.1 : marked ? 1 : 0.78 * t}
        style={EASE}
      />
      {marked ? (
        <circle r={node.r + 11} fill="none" stroke={color} strokeWidth={1.1} strokeOpacity={focus ? 0.55 : 0.04} />
      ) : null}
      {marked && focus ? (
        <>
          <g stroke="var(--vlm-text)" strokeOpacity={0.34}>
            <line x1={-(node.r + 9)} x2={node.r + 9} y1={0} y2={0} />
            <line x1={0} x2={0} y1={-(node.r + 9)} y2={node.r + 9} />
          </g>
          <text y={-node.r - 10} textAnchor="middle" fontSize={11} fill="var(--vlm-text)" pointerEvents="none">
            {recordTitle(node.fw)}
          </text>
        </>
      ) : null}
    </g>
  );
}

export const NodeLayer = memo(function NodeLayer({
  nodes,
  isolatedDomain,
  hoveredId,
  selectedPath,
  handlers,
}: {
  nodes: readonly ConstellationNode[];
  isolatedDomain: string | null;
  hoveredId: string | null;
  selectedPath: string | null;
  handlers: NodeHandlers;
}) {
  return (
    <g data-testid="constellation-nodes">
      {nodes.map((node, index) => (
        <NodeMark
          key={`${node.id}:${index}`}
          node={node}
          index={index}
          focus={isolatedDomain === null || node.domain === isolatedDomain}
          marked={node.id === hoveredId || node.id === selectedPath}
          handlers={handlers}
        />
      ))}
    </g>
  );
});
