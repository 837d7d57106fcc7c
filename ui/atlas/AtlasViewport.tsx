// The Atlas's drawing surface: the canvas and the vector overlay, and the pointer's hover, click
// and right click on the items, hit-tested against the laid-out field.
import { useCallback, type MouseEvent, type RefObject } from "react";
import type { AtlasNode } from "./atlasModel";
import type { AtlasOverlayMarks } from "./atlasOverlay";
import { AtlasOverlay } from "./AtlasOverlay";
import { atlasHitTest, type AtlasView } from "./atlasView";
import { recordPath } from "./graphReply";
import { inPanel } from "./useWheelZoom";

export const onButton = (target: EventTarget | null) => target instanceof Element && target.closest("button") !== null;

export interface AtlasViewportProps {
  viewport: RefObject<HTMLDivElement | null>;
  canvas: RefObject<HTMLCanvasElement | null>;
  canvasUsed: boolean;
  marks: AtlasOverlayMarks;
  view: AtlasView;
  nodes: readonly AtlasNode[];
  isolatedDomain: string | null;
  /** Whether a pan drag is under way; no hover changes meanwhile. */
  dragging: () => boolean;
  setHovered: (update: (current: AtlasNode | null) => AtlasNode | null) => void;
  onSelect: (node: AtlasNode) => void;
  onMenu: (node: AtlasNode, x: number, y: number) => void;
  onToggleDomain: (domain: string) => void;
}

export function AtlasViewport({
  viewport,
  canvas,
  canvasUsed,
  marks,
  view,
  nodes,
  isolatedDomain,
  dragging,
  setHovered,
  onSelect,
  onMenu,
  onToggleDomain,
}: AtlasViewportProps) {
  const hoverNode = useCallback(
    (node: AtlasNode | null) =>
      setHovered((current) =>
        current === node || (current && node && recordPath(current.framework) === recordPath(node.framework))
          ? current
          : node,
      ),
    [setHovered],
  );

  const hitAt = (clientX: number, clientY: number): AtlasNode | null => {
    const box = viewport.current?.getBoundingClientRect();
    if (!box) return null;
    return atlasHitTest(
      { x: clientX - box.left, y: clientY - box.top },
      { width: box.width, height: box.height },
      view,
      nodes,
      isolatedDomain,
    );
  };

  const onItemClick = useCallback(
    (node: AtlasNode, event: MouseEvent) => {
      event.stopPropagation();
      onSelect(node);
    },
    [onSelect],
  );
  const onItemMenu = useCallback(
    (node: AtlasNode, event: MouseEvent) => {
      event.preventDefault();
      event.stopPropagation();
      onMenu(node, event.clientX, event.clientY);
    },
    [onMenu],
  );
  const onClusterClick = useCallback(
    (domain: string, event: MouseEvent) => {
      event.stopPropagation();
      onToggleDomain(domain);
    },
    [onToggleDomain],
  );

  return (
    <div
      ref={viewport}
      data-map-viewport=""
      className="absolute inset-0"
      onMouseMove={(event) => {
        if (dragging() || inPanel(event.target)) return;
        hoverNode(hitAt(event.clientX, event.clientY));
      }}
      onMouseLeave={() => setHovered(() => null)}
      onClick={(event) => {
        if (inPanel(event.target) || onButton(event.target)) return;
        const hit = hitAt(event.clientX, event.clientY);
        if (!hit) return;
        event.stopPropagation();
        onSelect(hit);
      }}
      onContextMenu={(event) => {
        if (inPanel(event.target)) return;
        const hit = hitAt(event.clientX, event.clientY);
        if (!hit) return;
        onMenu(hit, event.clientX, event.clientY);
      }}
    >
      {canvasUsed ? (
        <canvas
          ref={canvas}
          data-testid="atlas-canvas"
          className="absolute inset-0 h-full w-full"
          style={{ transform: "translate3d(0, 0, 0)" }}
        />
      ) : null}
      <AtlasOverlay
        marks={marks}
        view={view}
        onItemClick={onItemClick}
        onItemMenu={onItemMenu}
        onItemHover={hoverNode}
        onClusterClick={onClusterClick}
      />
    </div>
  );
}
