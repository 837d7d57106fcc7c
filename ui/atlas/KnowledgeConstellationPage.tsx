import { useCallback, useMemo, useState, type MouseEvent } from "react";
import { getFrameworkGraph, useResource, type FrameworkRecord, type RelatedItem } from "../api";
import "./atlas.css";
import { ArtifactDetailPane } from "./ArtifactDetailPane";
import type { NodeHandlers } from "./ConstellationDrawing";
import { ConstellationMap } from "./ConstellationMap";
import { ConstellationHeader, ConstellationHoverCard, ConstellationMenu, DomainLegend } from "./ConstellationPanels";
import {
  buildConstellationComets,
  buildConstellationStars,
  constellationLegend,
  drawnEdges,
  indexConstellationNodes,
  layoutConstellation,
  traceLinks,
  type ConstellationNode,
} from "./constellationModel";
import { readGraphReply } from "./graphReply";
import { lastTraceEntry, pushConstellationTrace } from "./trace";

type SelectedItem = FrameworkRecord | RelatedItem;

interface ConstellationMenuTarget {
  x: number;
  y: number;
  node: ConstellationNode;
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

  return (
    <div
      data-testid="constellation-page"
      className="velmora-starfield flex h-full flex-col overflow-hidden"
      onClick={() => setMenu(null)}
    >
      <ConstellationHeader nodes={layout.nodes.length} edges={layout.edges.length} domains={legend.length} />

      <div className="flex min-h-0 flex-1">
        {body ?? (
          <ConstellationMap
            nodes={layout.nodes}
            edges={edges}
            byId={byId}
            links={links}
            stars={stars}
            comets={comets}
            isolatedDomain={isolatedDomain}
            hoveredId={hovered?.id ?? null}
            selectedPath={selected?.path ?? null}
            handlers={handlers}
          >
            {hovered ? <ConstellationHoverCard node={hovered} /> : null}
            <DomainLegend
              legend={legend}
              isolatedDomain={isolatedDomain}
              onToggle={toggleDomain}
              onReset={() => {
                setIsolatedDomain(null);
                setTrace([]);
              }}
            />
          </ConstellationMap>
        )}
        <ArtifactDetailPane
          framework={selected}
          onClose={() => setSelected(null)}
          onSelectRelated={selectRelatedItem}
          tracedPath={lastTraceEntry(trace)}
        />
      </div>

      {menu && menu.node.fw ? (
        <ConstellationMenu
          x={menu.x}
          y={menu.y}
          node={menu.node}
          onView={() => {
            selectNode(menu.node);
            setMenu(null);
          }}
          onIsolate={() => {
            setIsolatedDomain(menu.node.domain);
            setTrace((current) => pushConstellationTrace(current, menu.node.id));
            setMenu(null);
          }}
          onClose={() => setMenu(null)}
        />
      ) : null}
    </div>
  );
}

export default KnowledgeConstellationPage;
