import { ExternalLink, Focus } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { getFrameworkGraph, useResource, type FrameworkRecord, type RelatedItem } from "../api";
import "./atlas.css";
import { ArtifactDetailPane } from "./ArtifactDetailPane";
import { constellationWheelZoom } from "./atlasView";
import { Comets, Decoration, NodeLayer, RelationArcs, TraceArcs, type NodeHandlers } from "./ConstellationDrawing";
import {
  buildConstellationComets,
  buildConstellationStars,
  constellationDomainColor,
  constellationLegend,
  drawnEdges,
  indexConstellationNodes,
  layoutConstellation,
  traceLinks,
  type ConstellationNode,
} from "./constellationModel";
import { readGraphReply } from "./graphReply";
import { MapContextMenu, workingCopyEntries } from "./MapContextMenu";
import { textMember } from "./recordFields";
import { lastTraceEntry, pushConstellationTrace } from "./trace";

type SelectedItem = FrameworkRecord | RelatedItem;

interface ConstellationMenuTarget {
  x: number;
  y: number;
  node: ConstellationNode;
}

const inPanel = (target: EventTarget | null) =>
  target instanceof Element && target.closest("[data-map-panel]") !== null;
const tertiaryAt = (percent: number, over = "transparent") =>
  `color-mix(in srgb, var(--vlm-tertiary) ${percent}%, ${over})`;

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

function Tile({ value, label }: { value: number; label: string }) {
  return (
    <div className="px-4 py-2 text-center" data-testid={`tile-${label}`}>
      <p className="font-mono text-lg" style={{ color: "var(--vlm-text)" }}>
        {value}
      </p>
      <p className="text-[11px]" style={{ color: "var(--vlm-text-muted)" }}>
        {label}
      </p>
    </div>
  );
}

/** The archive as a constellation: lanes per domain around a well that pulls what matters most. */
export function KnowledgeConstellationPage() {
  const { data, loading, error } = useResource(getFrameworkGraph);
  const graph = useMemo(() => readGraphReply(data), [data]);
  const layout = useMemo(() => layoutConstellation(graph), [graph]);
  const legend = useMemo(() => constellationLegend(graph.nodes), [graph]);
  const byId = useMemo(() => indexConstellationNodes(layout.nodes), [layout]);
  const stars = useMemo(buildConstellationStars, []);
  const comets = useMemo(buildConstellationComets, []);

  const [hovered, setHovered] = useState<ConstellationNode | null>(null);
  const [selected, setSelected] = useState<SelectedItem | null>(null);
  const [trace, setTrace] = useState<readonly string[]>([]);
  const [isolatedDomain, setIsolatedDomain] = useState<string | null>(null);
  const [menu, setMenu] = useState<ConstellationMenuTarget | null>(null);
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const anchor = useRef<{ x: number; y: number } | null>(null);
  const [grabbing, setGrabbing] = useState(false);
  const mapArea = useRef<HTMLDivElement>(null);

  const edges = useMemo(() => drawnEdges(layout.edges, byId, isolatedDomain), [layout, byId, isolatedDomain]);
  const links = useMemo(() => traceLinks(trace, byId), [trace, byId]);
  const hasNodes = layout.nodes.length > 0;

  const selectNode = useCallback((node: ConstellationNode) => {
    setTrace((current) => pushConstellationTrace(current, node.id));
    setSelected(node.fw);
  }, []);
  const selectRelatedItem = useCallback(
    (entry: RelatedItem) => {
      setTrace((current) => pushConstellationTrace(current, selected?.path, entry.path));
      setSelected(entry);
      setMenu(null);
    },
    [selected],
  );
  const handlers = useMemo<NodeHandlers>(
    () => ({
      onClick: (node: ConstellationNode, event: MouseEvent) => {
        event.stopPropagation();
        selectNode(node);
        setMenu(null);
      },
      onMenu: (node: ConstellationNode, event: MouseEvent) => {
        event.preventDefault();
        event.stopPropagation();
        selectNode(node);
        setMenu({ x: event.clientX, y: event.clientY, node });
      },
      onHover: setHovered,
    }),
    [selectNode],
  );

  // Wheel zoom needs a listener that may cancel scrolling.
  useEffect(() => {
    const element = mapArea.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      if (inPanel(event.target)) return;
      event.preventDefault();
      setZoom((current) => constellationWheelZoom(current, event.deltaY));
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [hasNodes]);

  const toggleDomain = (key: string) => setIsolatedDomain((current) => (current === key ? null : key));

  let body;
  if (loading) body = <p className="m-auto text-sm text-[var(--vlm-text-muted)]">Loading graph...</p>;
  else if (error !== null) body = <p className="m-6 text-sm text-red-400">Graph error: {error}</p>;
  else if (!hasNodes)
    body = (
      <div className="m-auto text-center text-sm" style={{ color: "var(--vlm-text-muted)" }}>
        <p>No archive items indexed yet.</p>
        <p>Drop a file from the Intake tab to seed the map.</p>
      </div>
    );

  const menuItem = menu?.node.fw;
  const selectedPath = selected?.path ?? null;

  return (
    <div
      data-testid="constellation-page"
      className="velmora-starfield flex h-full flex-col overflow-hidden"
      onClick={() => setMenu(null)}
    >
      <header
        className="flex items-center justify-between gap-6 px-7 py-5"
        style={{
          borderBottom: `1px solid color-mix(in srgb, var(--vlm-tertiary) 18%, var(--vlm-border))`,
          background: `linear-gradient(90deg, ${tertiaryAt(8)}, transparent 55%)`,
        }}
      >
        <div>
          <p className="text-[11px] tracking-[0.34em] uppercase" style={{ color: "var(--vlm-tertiary)" }}>
            Knowledge Constellation
          </p>
          <h1 className="text-3xl font-semibold" style={{ color: "var(--vlm-text)" }}>
            Knowledge Constellation
          </h1>
          <p className="mt-1 max-w-[42rem] text-sm" style={{ color: "var(--vlm-text-muted)" }}>
            A living constellation of the archive. Domains set orbital lanes; meaning weight pulls important artifacts
            toward the center.
          </p>
        </div>
        <div className="velmora-panel flex shrink-0 rounded-xl">
          <Tile value={layout.nodes.length} label="nodes" />
          <Tile value={layout.edges.length} label="edges" />
          <Tile value={legend.length} label="domains" />
        </div>
      </header>

      <div className="flex min-h-0 flex-1">
        {body ?? (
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
              onMouseUp={() => {
                anchor.current = null;
                setGrabbing(false);
              }}
              onMouseLeave={() => {
                anchor.current = null;
                setGrabbing(false);
              }}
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
                  nodes={layout.nodes}
                  isolatedDomain={isolatedDomain}
                  hoveredId={hovered?.id ?? null}
                  selectedPath={selectedPath}
                  handlers={handlers}
                />
              </g>
            </svg>

            {hovered ? (
              <div
                data-map-panel=""
                data-testid="constellation-hover-card"
                className="pointer-events-none absolute right-4 bottom-4 left-4 rounded-xl border p-3 backdrop-blur-[8px] md:right-auto md:max-w-[28rem]"
                style={{
                  borderColor: "var(--vlm-border)",
                  background: "color-mix(in srgb, var(--vlm-surface) 92%, transparent)",
                }}
              >
                <p className="flex items-center gap-2 text-[11px]" style={{ color: "var(--vlm-text-muted)" }}>
                  <span
                    className="h-2 w-2 rounded-full"
                    style={{ background: constellationDomainColor(hovered.domain) }}
                  />
                  <span className="uppercase">{hovered.domain}</span>
                  <span>- {textMember(hovered.fw, "category") ?? ""}</span>
                </p>
                <p className="mt-1 font-semibold" style={{ color: "var(--vlm-text)" }}>
                  {textMember(hovered.fw, "title") ?? ""}
                </p>
                <p className="text-sm" style={{ color: "var(--vlm-text-muted)" }}>
                  {textMember(hovered.fw, "summary") ?? ""}
                </p>
              </div>
            ) : null}

            <section
              aria-label="Domains"
              data-map-panel=""
              className="absolute top-4 right-4 max-w-[260px] rounded-xl border p-3 backdrop-blur-[14px]"
              style={{
                borderColor: "var(--vlm-border)",
                background: "color-mix(in srgb, var(--vlm-surface) 82%, transparent)",
              }}
              onWheel={(event) => event.stopPropagation()}
            >
              <h2 className="mb-2 text-xs font-semibold" style={{ color: "var(--vlm-text)" }}>
                Domains
              </h2>
              <ul className="flex flex-col gap-1">
                {legend.slice(0, 10).map(([key, count]) => (
                  <li key={key}>
                    <button
                      type="button"
                      className="flex w-full items-center gap-2 rounded-md px-1.5 py-1 text-left text-xs hover:bg-white/5"
                      style={{
                        opacity: isolatedDomain === null || isolatedDomain === key ? 1 : 0.35,
                        color: "var(--vlm-text)",
                      }}
                      onClick={() => toggleDomain(key)}
                    >
                      <span
                        className="h-2 w-2 shrink-0 rounded-full"
                        style={{ background: constellationDomainColor(key) }}
                      />
                      <span className="min-w-0 flex-1 truncate">{key}</span>
                      <span className="font-mono" style={{ color: "var(--vlm-text-muted)" }}>
                        {count}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
              {isolatedDomain !== null ? (
                <button
                  type="button"
                  className="mt-2 text-xs"
                  style={{ color: "var(--vlm-primary)" }}
                  onClick={() => {
                    setIsolatedDomain(null);
                    setTrace([]);
                  }}
                >
                  Reset filter
                </button>
              ) : null}
            </section>

            <p
              className="pointer-events-none absolute right-4 bottom-3 text-[10px]"
              style={{ color: "var(--vlm-text-muted)" }}
            >
              scroll to zoom - drag to pan - click a domain to isolate
            </p>
          </div>
        )}
        <ArtifactDetailPane
          framework={selected}
          onClose={() => setSelected(null)}
          onSelectRelated={selectRelatedItem}
          tracedPath={lastTraceEntry(trace)}
        />
      </div>

      {menu && menuItem ? (
        <MapContextMenu
          x={menu.x}
          y={menu.y}
          label="Artifact actions"
          entries={[
            {
              label: "View artifact detail",
              icon: ExternalLink,
              action: () => {
                selectNode(menu.node);
                setMenu(null);
              },
            },
            ...workingCopyEntries(menuItem, () => setMenu(null)),
            {
              label: "Isolate this domain",
              icon: Focus,
              action: () => {
                setIsolatedDomain(menu.node.domain);
                setTrace((current) => pushConstellationTrace(current, menu.node.id));
                setMenu(null);
              },
            },
          ]}
        />
      ) : null}
    </div>
  );
}

export default KnowledgeConstellationPage;
