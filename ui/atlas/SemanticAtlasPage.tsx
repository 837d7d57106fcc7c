import { ExternalLink } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { type FrameworkRecord, type RelatedItem } from "../api";
import "./atlas.css";
import { ArtifactDetailPane } from "./ArtifactDetailPane";
import { AtlasLegend, AtlasModeBar } from "./AtlasChrome";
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
import { AtlasOverlay } from "./AtlasOverlay";
import type { AtlasScene } from "./atlasScene";
import { atlasHitTest, atlasWheelScale, INITIAL_ATLAS_VIEW, type AtlasView } from "./atlasView";
import { EMPTY_MAP_GRAPH, recordPath } from "./graphReply";
import { MapContextMenu, workingCopyEntries } from "./MapContextMenu";
import { lastTraceEntry, pushTrace, tracePairs } from "./trace";
import { useAtlasCanvas } from "./useAtlasCanvas";
import { useAtlasData } from "./useAtlasData";
import { useFramePan } from "./useFramePan";

type SelectedItem = FrameworkRecord | RelatedItem;

interface AtlasMenuTarget {
  x: number;
  y: number;
  node: AtlasNode;
}

const inPanel = (target: EventTarget | null) =>
  target instanceof Element && target.closest("[data-map-panel]") !== null;
const onButton = (target: EventTarget | null) => target instanceof Element && target.closest("button") !== null;

const GLOWS =
  "radial-gradient(circle at 18% 20%, rgba(0,217,255,0.12), transparent 27%), " +
  "radial-gradient(circle at 78% 70%, rgba(216,4,4,0.08), transparent 30%), " +
  "radial-gradient(circle at 54% 48%, rgba(230,240,247,0.035), transparent 42%)";

function CentredNote({ text, className }: { text: string; className: string }) {
  return (
    <div className="velmora-starfield relative flex h-full items-center justify-center p-6">
      <h1 className="sr-only">Semantic Atlas</h1>
      <p className={className}>{text}</p>
    </div>
  );
}

/** The whole archive as one field: clusters per domain, particles, relation strings and a trace. */
export function SemanticAtlasPage() {
  const { graph, performance, loading, error } = useAtlasData();
  const [selected, setSelected] = useState<SelectedItem | null>(null);
  const [trace, setTrace] = useState<readonly string[]>([]);
  const [isolatedDomain, setIsolatedDomain] = useState<string | null>(null);
  const [hovered, setHovered] = useState<AtlasNode | null>(null);
  const [menu, setMenu] = useState<AtlasMenuTarget | null>(null);
  const [view, setView] = useState<AtlasView>(INITIAL_ATLAS_VIEW);
  const [mode, setMode] = useState<AtlasMode>("field");
  const [legendExpanded, setLegendExpanded] = useState(true);
  const page = useRef<HTMLDivElement>(null);
  const viewport = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);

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

  const pan = useFramePan(view, setView);

  const select = useCallback((item: SelectedItem) => {
    setTrace((current) => pushTrace(current, item.path));
    setSelected(item);
  }, []);
  const selectRelated = useCallback(
    (entry: RelatedItem) => {
      setTrace((current) => pushTrace(current, selected?.path, entry.path));
      setSelected(entry);
    },
    [selected],
  );
  const toggleDomain = useCallback(
    (domain: string) => setIsolatedDomain((current) => (current === domain ? null : domain)),
    [],
  );
  const hoverNode = useCallback(
    (node: AtlasNode | null) =>
      setHovered((current) =>
        current === node || (current && node && recordPath(current.framework) === recordPath(node.framework))
          ? current
          : node,
      ),
    [],
  );

  const hitAt = useCallback(
    (clientX: number, clientY: number): AtlasNode | null => {
      const box = viewport.current?.getBoundingClientRect();
      if (!box) return null;
      return atlasHitTest(
        { x: clientX - box.left, y: clientY - box.top },
        { width: box.width, height: box.height },
        view,
        nodes,
        isolatedDomain,
      );
    },
    [view, nodes, isolatedDomain],
  );

  // Wheel zoom needs a listener that may cancel the page's scrolling.
  useEffect(() => {
    const element = page.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      if (inPanel(event.target)) return;
      event.preventDefault();
      setView((current) => ({ ...current, scale: atlasWheelScale(current.scale, event.deltaY) }));
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [ready]);

  const onItemClick = useCallback(
    (node: AtlasNode, event: MouseEvent) => {
      event.stopPropagation();
      select(node.framework);
    },
    [select],
  );
  const onItemMenu = useCallback(
    (node: AtlasNode, event: MouseEvent) => {
      event.preventDefault();
      event.stopPropagation();
      select(node.framework);
      setMenu({ x: event.clientX, y: event.clientY, node });
    },
    [select],
  );
  const onClusterClick = useCallback(
    (domain: string, event: MouseEvent) => {
      event.stopPropagation();
      toggleDomain(domain);
    },
    [toggleDomain],
  );

  if (loading) return <CentredNote text="Loading semantic atlas..." className="text-sm text-zinc-600" />;
  if (error !== null) return <CentredNote text={error} className="text-sm text-red-400" />;
  if (!ready)
    return (
      <CentredNote
        text="The Semantic Atlas has no indexed artifacts to render yet."
        className="text-sm text-zinc-600"
      />
    );

  const reset = () => {
    setView(INITIAL_ATLAS_VIEW);
    setIsolatedDomain(null);
    setSelected(null);
    setTrace([]);
  };
  const menuItem = menu?.node.framework;

  return (
    <div
      ref={page}
      data-testid="atlas-page"
      className="velmora-starfield relative h-full overflow-hidden select-none"
      onMouseDown={(event) => {
        if (onButton(event.target) || inPanel(event.target)) return;
        pan.start(event.clientX, event.clientY);
      }}
      onMouseMove={(event) => {
        if (pan.move(event.clientX, event.clientY)) return;
      }}
      onMouseUp={pan.end}
      onMouseLeave={pan.end}
      onClick={() => setMenu(null)}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div className="pointer-events-none absolute inset-0" style={{ background: GLOWS }} />
      <div
        ref={viewport}
        data-map-viewport=""
        className="absolute inset-0"
        onMouseMove={(event) => {
          if (pan.dragging() || inPanel(event.target)) return;
          hoverNode(hitAt(event.clientX, event.clientY));
        }}
        onMouseLeave={() => setHovered(null)}
        onClick={(event) => {
          if (inPanel(event.target) || onButton(event.target)) return;
          const hit = hitAt(event.clientX, event.clientY);
          if (!hit) return;
          event.stopPropagation();
          select(hit.framework);
        }}
        onContextMenu={(event) => {
          if (inPanel(event.target)) return;
          const hit = hitAt(event.clientX, event.clientY);
          if (!hit) return;
          select(hit.framework);
          setMenu({ x: event.clientX, y: event.clientY, node: hit });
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

      <header
        className="pointer-events-none absolute top-6 left-7 z-10 max-w-[42rem] transition-opacity duration-200"
        style={{ opacity: selected ? 0 : 1 }}
      >
        <p className="text-[11px] tracking-[0.34em] text-cyan-300/80 uppercase">Semantic Atlas</p>
        <h1 className="text-3xl font-semibold text-zinc-100">Semantic Atlas</h1>
        <p className="mt-1 text-sm text-zinc-400">
          A domain field of meaning. Clusters show where artifacts collude; strings show inheritance, recurrence, and
          semantic echo.
        </p>
      </header>

      <AtlasModeBar mode={mode} onMode={setMode} onReset={reset} />
      <AtlasLegend
        clusters={clusters}
        mode={mode}
        isolatedDomain={isolatedDomain}
        expanded={legendExpanded}
        hidden={selected !== null}
        onToggleExpanded={() => setLegendExpanded((current) => !current)}
        onToggleDomain={toggleDomain}
        onClear={() => setIsolatedDomain(null)}
      />
      <p className="pointer-events-none absolute right-7 bottom-4 z-10 text-[11px] text-zinc-600">
        scroll to zoom - drag to pan - click domains to isolate
      </p>

      <ArtifactDetailPane
        framework={selected}
        mode="floating"
        onClose={() => setSelected(null)}
        onSelectRelated={selectRelated}
        tracedPath={lastTraceEntry(trace)}
      />

      {menu && menuItem ? (
        <MapContextMenu
          x={menu.x}
          y={menu.y}
          label="Artifact actions"
          entries={[
            {
              label: "View details",
              icon: ExternalLink,
              action: () => {
                select(menuItem);
                setMenu(null);
              },
            },
            ...workingCopyEntries(menuItem, () => setMenu(null)),
          ]}
        />
      ) : null}
    </div>
  );
}

export default SemanticAtlasPage;
