// The Atlas page's panels: the heading, the mode bar, the domain legend and the item menu.
import {
  ExternalLink,
  HeartPulse,
  Layers,
  RotateCcw,
  Route,
  ScanSearch,
  WavesHorizontal,
  type LucideIcon,
} from "lucide-react";
import type { AtlasCluster, AtlasNode } from "./atlasModel";
import { ATLAS_MODES, type AtlasMode } from "./atlasModes";
import { MapContextMenu, workingCopyEntries } from "./MapContextMenu";

const MODE_ICONS: Record<AtlasMode, LucideIcon> = {
  field: WavesHorizontal,
  domain: Layers,
  artifact: ScanSearch,
  lineage: Route,
  echo: WavesHorizontal,
  meaning: HeartPulse,
};

const stopWheel = (event: { stopPropagation: () => void }) => event.stopPropagation();

export function AtlasModeBar({
  mode,
  onMode,
  onReset,
}: {
  mode: AtlasMode;
  onMode: (mode: AtlasMode) => void;
  onReset: () => void;
}) {
  return (
    <div data-map-panel="" className="absolute top-7 right-7 z-20 flex items-center gap-2" onWheel={stopWheel}>
      <div
        role="group"
        aria-label="Atlas modes"
        className="flex rounded-xl border border-zinc-800 bg-zinc-950/70 p-1 backdrop-blur"
      >
        {ATLAS_MODES.map(({ value, label, description }) => {
          const Icon = MODE_ICONS[value];
          const active = value === mode;
          return (
            <button
              key={value}
              type="button"
              title={description}
              aria-pressed={active}
              className={`flex items-center gap-1.5 rounded-lg px-2.5 py-1.5 text-xs transition-colors ${
                active ? "bg-cyan-400/15 text-cyan-100" : "text-zinc-400 hover:text-zinc-100"
              }`}
              onClick={() => onMode(value)}
            >
              <Icon size={13} /> {label}
            </button>
          );
        })}
      </div>
      <button type="button" className="btn-ghost border border-zinc-800 bg-zinc-950/70 text-xs" onClick={onReset}>
        <RotateCcw size={13} /> Reset field
      </button>
    </div>
  );
}

const capitalizeFirstLetters = (text: string) =>
  text.replace(/(^|\s)(\S)/g, (_, gap, c: string) => gap + c.toUpperCase());

export function collapsedLegendLine(mode: AtlasMode, isolatedDomain: string | null, clusterCount: number): string {
  if (mode === "meaning")
    return "Meaning mode sizes artifacts by significance and context weight. It does not diagnose the user.";
  if (isolatedDomain !== null) return `Isolating ${isolatedDomain}.`;
  return `${clusterCount} domains available.`;
}

export function AtlasLegend({
  clusters,
  mode,
  isolatedDomain,
  expanded,
  hidden,
  onToggleExpanded,
  onToggleDomain,
  onClear,
}: {
  clusters: readonly AtlasCluster[];
  mode: AtlasMode;
  isolatedDomain: string | null;
  expanded: boolean;
  hidden: boolean;
  onToggleExpanded: () => void;
  onToggleDomain: (domain: string) => void;
  onClear: () => void;
}) {
  return (
    <section
      aria-label="Semantic domains"
      data-map-panel=""
      className="absolute bottom-6 left-7 z-20 w-[25rem] rounded-3xl border border-cyan-400/15 bg-zinc-950/75 p-4 backdrop-blur transition-opacity duration-200"
      style={hidden ? { opacity: 0, pointerEvents: "none" } : undefined}
      onWheel={stopWheel}
    >
      <div className="flex items-center justify-between gap-3">
        <h2 className="text-[10px] tracking-[0.2em] text-zinc-500 uppercase">Semantic domains</h2>
        <div className="flex items-center gap-3 text-[11px]">
          {isolatedDomain !== null ? (
            <button type="button" className="text-cyan-300 hover:text-cyan-100" onClick={onClear}>
              Clear
            </button>
          ) : null}
          <button type="button" className="text-zinc-400 hover:text-zinc-100" onClick={onToggleExpanded}>
            {expanded ? "Collapse" : "Expand"}
          </button>
        </div>
      </div>
      {expanded ? (
        <ul className="mt-3 flex max-h-[14rem] flex-col gap-1 overflow-y-auto pr-1">
          {clusters.slice(0, 12).map((cluster) => (
            <li key={cluster.domain}>
              <button
                type="button"
                className="flex w-full items-center gap-2 rounded-lg px-2 py-1 text-left text-sm text-zinc-200 hover:bg-zinc-800/60"
                style={{ opacity: isolatedDomain === null || isolatedDomain === cluster.domain ? 1 : 0.35 }}
                onClick={() => onToggleDomain(cluster.domain)}
              >
                <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: cluster.color }} />
                <span className="min-w-0 flex-1 truncate">{capitalizeFirstLetters(cluster.domain)}</span>
                <span className="font-mono text-xs text-zinc-500">{cluster.count}</span>
              </button>
            </li>
          ))}
        </ul>
      ) : (
        <p className="mt-2 text-xs text-zinc-400">{collapsedLegendLine(mode, isolatedDomain, clusters.length)}</p>
      )}
    </section>
  );
}

/** The page's heading; it fades out while an item's detail is open. */
export function AtlasHeader({ hidden }: { hidden: boolean }) {
  return (
    <header
      className="pointer-events-none absolute top-6 left-7 z-10 max-w-[42rem] transition-opacity duration-200"
      style={{ opacity: hidden ? 0 : 1 }}
    >
      <p className="text-[11px] tracking-[0.34em] text-cyan-300/80 uppercase">Semantic Atlas</p>
      <h1 className="text-3xl font-semibold text-zinc-100">Semantic Atlas</h1>
      <p className="mt-1 text-sm text-zinc-400">
        A domain field of meaning. Clusters show where artifacts collude; strings show inheritance, recurrence, and
        semantic echo.
      </p>
    </header>
  );
}

export interface AtlasItemMenuProps {
  x: number;
  y: number;
  node: AtlasNode;
  onView: () => void;
  onClose: () => void;
}

export function AtlasItemMenu({ x, y, node, onView, onClose }: AtlasItemMenuProps) {
  return (
    <MapContextMenu
      x={x}
      y={y}
      label="Artifact actions"
      entries={[
        { label: "View details", icon: ExternalLink, action: onView },
        ...workingCopyEntries(node.framework, onClose),
      ]}
    />
  );
}
