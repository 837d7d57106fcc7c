import { memo, type MouseEvent } from "react";
import type { AtlasNode } from "./atlasModel";
import type { AtlasOverlayMarks, CardMark, ClusterMark, ItemMark } from "./atlasOverlay";
import type { AtlasView } from "./atlasView";

export interface AtlasOverlayProps {
  marks: AtlasOverlayMarks;
  view: AtlasView;
  onItemClick: (node: AtlasNode, event: MouseEvent) => void;
  onItemMenu: (node: AtlasNode, event: MouseEvent) => void;
  onItemHover: (node: AtlasNode | null) => void;
  onClusterClick: (domain: string, event: MouseEvent) => void;
}

const LAYER_STYLE = { transform: "translate3d(0, 0, 0)" } as const;

function ClusterRing({ cluster, onClick }: { cluster: ClusterMark; onClick: AtlasOverlayProps["onClusterClick"] }) {
  return (
    <g data-cluster={cluster.domain}>
      <circle
        cx={cluster.x}
        cy={cluster.y}
        r={cluster.radius}
        fill="none"
        stroke={cluster.color}
        strokeWidth={cluster.width}
        strokeOpacity={cluster.opacity}
        pointerEvents="stroke"
        className="cursor-pointer"
        onClick={(event) => onClick(cluster.domain, event)}
      />
      {cluster.label ? (
        <text
          x={cluster.label.x}
          y={cluster.label.y}
          fontSize={cluster.label.size}
          fontWeight={700}
          fill={cluster.label.color}
          className="cursor-pointer select-none"
          onClick={(event) => onClick(cluster.domain, event)}
        >
          {cluster.label.text}
        </text>
      ) : null}
    </g>
  );
}

function ItemDisc({
  item,
  onClick,
  onMenu,
  onHover,
}: {
  item: ItemMark;
  onClick: AtlasOverlayProps["onItemClick"];
  onMenu: AtlasOverlayProps["onItemMenu"];
  onHover: AtlasOverlayProps["onItemHover"];
}) {
  return (
    <g
      data-item={item.key}
      className="cursor-pointer"
      onClick={(event) => onClick(item.node, event)}
      onContextMenu={(event) => onMenu(item.node, event)}
      onMouseEnter={() => onHover(item.node)}
      onMouseLeave={() => onHover(null)}
    >
      {item.halo ? (
        <circle
          cx={item.x}
          cy={item.y}
          r={item.halo.r}
          fill={item.color}
          fillOpacity={item.halo.opacity}
          filter="url(#softGlow)"
        />
      ) : null}
      {item.ring ? (
        <circle
          cx={item.x}
          cy={item.y}
          r={item.ring.r}
          fill="none"
          stroke={item.color}
          strokeWidth={item.ring.width}
          strokeOpacity={item.ring.opacity}
        />
      ) : null}
      <circle
        cx={item.x}
        cy={item.y}
        r={item.r}
        fill={item.color}
        stroke="#f8fafc"
        strokeWidth={item.outlineWidth}
        opacity={item.opacity}
      />
    </g>
  );
}

function LabelCard({ card }: { card: CardMark }) {
  return (
    <g pointerEvents="none" data-testid="atlas-label-card">
      <rect
        x={card.x + 10}
        y={card.y - 24}
        width={238}
        height={52}
        rx={12}
        fill="rgba(8,10,16,0.92)"
        stroke={card.color}
        strokeOpacity={0.55}
      />
      <text x={card.x + 22} y={card.y - 6} fontSize={12} fontWeight={700} fill="#f4f4f5">
        {card.title}
      </text>
      <text x={card.x + 22} y={card.y + 13} fontSize={10} fill="#a1a1aa">
        {card.subtitle}
      </text>
    </g>
  );
}

/** The Atlas's vector layer: renders the marks it is given, under one group that carries the view. */
export const AtlasOverlay = memo(function AtlasOverlay({
  marks,
  view,
  onItemClick,
  onItemMenu,
  onItemHover,
  onClusterClick,
}: AtlasOverlayProps) {
  return (
    <svg
      data-testid="atlas-overlay"
      className="absolute inset-0 h-full w-full"
      viewBox="0 0 1400 820"
      preserveAspectRatio="xMidYMid meet"
      style={LAYER_STYLE}
    >
      <defs>
        <filter id="softGlow" x="-50%" y="-50%" width="200%" height="200%">
          <feGaussianBlur stdDeviation="3" result="blur" />
          <feMerge>
            <feMergeNode in="blur" />
            <feMergeNode in="SourceGraphic" />
          </feMerge>
        </filter>
      </defs>
      <g data-testid="atlas-view" transform={`translate(${view.x} ${view.y}) scale(${view.scale})`}>
        <rect x={0} y={0} width={1400} height={820} fill="transparent" />
        {marks.edges.map((edge) => (
          <line
            key={edge.key}
            x1={edge.x1}
            y1={edge.y1}
            x2={edge.x2}
            y2={edge.y2}
            stroke={edge.color}
            strokeWidth={edge.width}
            strokeOpacity={edge.opacity}
          />
        ))}
        {marks.traces.map((trace) => (
          <line
            key={trace.key}
            className="map-trace-pulse"
            x1={trace.x1}
            y1={trace.y1}
            x2={trace.x2}
            y2={trace.y2}
            stroke={trace.color}
            strokeWidth={trace.width}
            strokeOpacity={trace.opacity}
            strokeLinecap="round"
          />
        ))}
        {marks.particles.map((particle) => (
          <circle
            key={particle.key}
            cx={particle.x}
            cy={particle.y}
            r={particle.r}
            fill={particle.color}
            fillOpacity={particle.opacity}
            filter={particle.glow ? "url(#softGlow)" : undefined}
          />
        ))}
        {marks.clusters.map((cluster) => (
          <ClusterRing key={cluster.domain} cluster={cluster} onClick={onClusterClick} />
        ))}
        {marks.items.map((item) => (
          <ItemDisc key={item.key} item={item} onClick={onItemClick} onMenu={onItemMenu} onHover={onItemHover} />
        ))}
        {marks.cards.map((card) => (
          <LabelCard key={`card:${card.key}`} card={card} />
        ))}
      </g>
    </svg>
  );
});
