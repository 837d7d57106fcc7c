import { useCallback, useRef, useState } from "react";
import { type FrameworkRecord, type RelatedItem } from "../api";
import "./atlas.css";
import { ArtifactDetailPane } from "./ArtifactDetailPane";
import { AtlasHeader, AtlasItemMenu, AtlasLegend, AtlasModeBar } from "./AtlasChrome";
import type { AtlasNode } from "./atlasModel";
import type { AtlasMode } from "./atlasModes";
import { atlasWheelScale, INITIAL_ATLAS_VIEW, type AtlasView } from "./atlasView";
import { AtlasViewport, onButton } from "./AtlasViewport";
import { lastTraceEntry, pushTrace } from "./trace";
import { useAtlasData } from "./useAtlasData";
import { useAtlasScene } from "./useAtlasScene";
import { useFramePan } from "./useFramePan";
import { inPanel, useWheelZoom } from "./useWheelZoom";

type SelectedItem = FrameworkRecord | RelatedItem;

interface AtlasMenuTarget {
  x: number;
  y: number;
  node: AtlasNode;
}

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

  const { clusters, nodes, ready, canvasUsed, marks } = useAtlasScene(
    { graph, performance, mode, view, isolatedDomain, trace, hovered, selected },
    viewport,
    canvas,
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
  const selectNode = useCallback((node: AtlasNode) => select(node.framework), [select]);
  const openMenu = useCallback(
    (node: AtlasNode, x: number, y: number) => {
      select(node.framework);
      setMenu({ x, y, node });
    },
    [select],
  );

  useWheelZoom(
    page,
    (deltaY) => setView((current) => ({ ...current, scale: atlasWheelScale(current.scale, deltaY) })),
    ready,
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
      <AtlasViewport
        viewport={viewport}
        canvas={canvas}
        canvasUsed={canvasUsed}
        marks={marks}
        view={view}
        nodes={nodes}
        isolatedDomain={isolatedDomain}
        dragging={pan.dragging}
        setHovered={setHovered}
        onSelect={selectNode}
        onMenu={openMenu}
        onToggleDomain={toggleDomain}
      />

      <AtlasHeader hidden={selected !== null} />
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
        <AtlasItemMenu
          x={menu.x}
          y={menu.y}
          node={menu.node}
          onView={() => {
            select(menuItem);
            setMenu(null);
          }}
          onClose={() => setMenu(null)}
        />
      ) : null}
    </div>
  );
}

export default SemanticAtlasPage;
