// The panels around and over the constellation: the page header with its counts, the card of the
// hovered item, the domain legend and the item menu.
import { ExternalLink, Focus } from "lucide-react";
import { constellationDomainColor, type ConstellationNode } from "./constellationModel";
import { MapContextMenu, workingCopyEntries } from "./MapContextMenu";
import { textMember } from "./recordFields";

export const tertiaryAt = (percent: number, over = "transparent") =>
  `color-mix(in srgb, var(--vlm-tertiary) ${percent}%, ${over})`;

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

export function ConstellationHeader({ nodes, edges, domains }: { nodes: number; edges: number; domains: number }) {
  return (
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
        <Tile value={nodes} label="nodes" />
        <Tile value={edges} label="edges" />
        <Tile value={domains} label="domains" />
      </div>
    </header>
  );
}

export function ConstellationHoverCard({ node }: { node: ConstellationNode }) {
  return (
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
        <span className="h-2 w-2 rounded-full" style={{ background: constellationDomainColor(node.domain) }} />
        <span className="uppercase">{node.domain}</span>
        <span>- {textMember(node.fw, "category") ?? ""}</span>
      </p>
      <p className="mt-1 font-semibold" style={{ color: "var(--vlm-text)" }}>
        {textMember(node.fw, "title") ?? ""}
      </p>
      <p className="text-sm" style={{ color: "var(--vlm-text-muted)" }}>
        {textMember(node.fw, "summary") ?? ""}
      </p>
    </div>
  );
}

export interface DomainLegendProps {
  legend: readonly (readonly [string, number])[];
  isolatedDomain: string | null;
  onToggle: (key: string) => void;
  onReset: () => void;
}

export function DomainLegend({ legend, isolatedDomain, onToggle, onReset }: DomainLegendProps) {
  return (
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
              onClick={() => onToggle(key)}
            >
              <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: constellationDomainColor(key) }} />
              <span className="min-w-0 flex-1 truncate">{key}</span>
              <span className="font-mono" style={{ color: "var(--vlm-text-muted)" }}>
                {count}
              </span>
            </button>
          </li>
        ))}
      </ul>
      {isolatedDomain !== null ? (
        <button type="button" className="mt-2 text-xs" style={{ color: "var(--vlm-primary)" }} onClick={onReset}>
          Reset filter
        </button>
      ) : null}
    </section>
  );
}

export interface ConstellationMenuProps {
  x: number;
  y: number;
  node: ConstellationNode;
  onView: () => void;
  onIsolate: () => void;
  onClose: () => void;
}

export function ConstellationMenu({ x, y, node, onView, onIsolate, onClose }: ConstellationMenuProps) {
  return (
    <MapContextMenu
      x={x}
      y={y}
      label="Artifact actions"
      entries={[
        { label: "View artifact detail", icon: ExternalLink, action: onView },
        ...workingCopyEntries(node.fw, onClose),
        { label: "Isolate this domain", icon: Focus, action: onIsolate },
      ]}
    />
  );
}
