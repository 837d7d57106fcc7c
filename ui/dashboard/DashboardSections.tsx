import { RefreshCw } from "lucide-react";
import { CATEGORY_BAR_CLASSES, FrameworkCard } from "../frame";
import type { FrameworkRecord } from "../api";
import { AgeBucketBars } from "./AgeBucketBars";
import { MetricPanel } from "./MetricPanel";
import { SignalListPanel } from "./SignalListPanel";
import { SignificanceBars } from "./SignificanceBars";
import { STAT_LABEL_CLASS, StatCard } from "./StatCard";
import {
  barPercent,
  firstPresent,
  libraryRootName,
  significanceStateOf,
  spaced,
  type CountPair,
} from "./dashboardFigures";
import type { DashboardData } from "./useDashboardData";

const PANEL = "velmora-panel rounded-2xl p-5";

function ActionButton({
  label,
  busy,
  disabled,
  onClick,
}: {
  label: string;
  busy: boolean;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <button type="button" className="btn-ghost gap-2" disabled={disabled} onClick={onClick}>
      <RefreshCw size={14} aria-hidden="true" className={busy ? "animate-spin" : undefined} data-spinning={busy} />
      {label}
    </button>
  );
}

export interface HeaderProps {
  data: DashboardData;
  reviewBusy: boolean;
  scanBusy: boolean;
  onReview: () => void;
  onScan: () => void;
}

export function DashboardHeader({ data, reviewBusy, scanBusy, onReview, onScan }: HeaderProps) {
  const root = data.status?.frameworks_root;
  return (
    <header className="flex flex-wrap items-start justify-between gap-4">
      <div className="min-w-0">
        <p className="mb-2 text-[11px] font-semibold tracking-[0.34em] text-cyan-300/80 uppercase">Archive Telemetry</p>
        <h1 className="text-3xl font-bold tracking-tight text-zinc-100">Dashboard</h1>
        {data.statusError !== null ? (
          <p className="mt-1 text-sm break-words text-rose-400" role="alert" data-testid="dashboard-root-line">
            {data.statusError}
          </p>
        ) : (
          <p className="mt-1 text-sm break-all text-zinc-500" data-testid="dashboard-root-line">
            {data.status ? String(root ?? "") : "Loading..."}
          </p>
        )}
      </div>
      <div className="flex flex-wrap justify-end gap-2">
        <ActionButton label="Review ontology" busy={reviewBusy} disabled={reviewBusy} onClick={onReview} />
        <ActionButton label="Scan duplicates" busy={scanBusy} disabled={scanBusy} onClick={onScan} />
        <ActionButton label="Refresh" busy={data.statusLoading} onClick={() => void data.reloadStatus()} />
      </div>
    </header>
  );
}

export function ResultStrip({ text }: { text: string }) {
  return (
    <div
      role="status"
      data-testid="dashboard-result-strip"
      className="-mb-2 rounded-xl border px-4 py-3 text-sm"
      style={{
        color: "var(--vlm-primary)",
        backgroundColor: "color-mix(in srgb, var(--vlm-primary) 5%, transparent)",
        borderColor: "color-mix(in srgb, var(--vlm-primary) 20%, transparent)",
      }}
    >
      {text}
    </div>
  );
}

export function SecurityNotice({ onEnable }: { onEnable: () => void }) {
  return (
    <section
      aria-label="Security is off"
      className="velmora-panel flex flex-col gap-4 rounded-2xl p-5 md:flex-row md:items-center md:justify-between"
      style={{ borderColor: "rgb(245 158 11 / 0.3)", background: "rgb(245 158 11 / 0.05)" }}
    >
      <div>
        <h2 className="section-title mb-0 text-amber-300">Security is off</h2>
        <p className="mt-1 text-sm text-zinc-400">
          API keys, metadata sidecars, and the local index are still stored in plaintext. Enable the vault before real
          data starts piling up.
        </p>
      </div>
      <button type="button" className="btn-primary shrink-0" onClick={onEnable}>
        Enable vault
      </button>
    </section>
  );
}

export function Tiles({ data, onOpenArchivist }: { data: DashboardData; onOpenArchivist: () => void }) {
  const { status, statusError, topMedia } = data;
  return (
    <div className="motion-list grid grid-cols-2 gap-4 lg:grid-cols-5" data-testid="dashboard-tiles">
      <StatCard label="Total Indexed" value={statusError !== null ? "-" : String(data.indexed)} />
      <StatCard label="Active Provider" value={firstPresent(status?.active_provider) ?? "-"} mono />
      <StatCard label="Library Root" value={libraryRootName(status?.frameworks_root)} />
      <StatCard
        label={topMedia ? `Top Media (${topMedia.key})` : "Top Media"}
        value={topMedia ? String(topMedia.count) : "-"}
      />
      <div className="velmora-panel flex flex-col justify-between rounded-2xl p-4">
        <p className={STAT_LABEL_CLASS}>Archivist</p>
        <p className="text-sm text-zinc-300">Search, structure, and approve rule changes with natural requests.</p>
        <button type="button" className="btn-primary mt-4 self-start" onClick={onOpenArchivist}>
          Open archivist
        </button>
      </div>
    </div>
  );
}

function categoryBarClass(category: string): string {
  return Object.hasOwn(CATEGORY_BAR_CLASSES, category) ? CATEGORY_BAR_CLASSES[category] : "bg-zinc-500";
}

export function DistributionRow({
  categoryRows,
  mediaRows,
  indexed,
}: {
  categoryRows: CountPair[];
  mediaRows: CountPair[];
  indexed: number;
}) {
  return (
    <div className="grid grid-cols-1 gap-6 xl:grid-cols-[1.4fr_0.9fr]">
      <section className={PANEL} aria-label="Distribution">
        <h2 className="section-title">Distribution</h2>
        <ul className="space-y-2">
          {categoryRows.map((row) => (
            <li key={row.key} className="flex items-center gap-3" data-testid="distribution-row">
              <span className="w-28 shrink-0 truncate text-xs text-zinc-400 capitalize">{row.key}</span>
              <div className="h-2 flex-1 overflow-hidden rounded-full bg-black/45 shadow-inner">
                <div
                  data-testid="distribution-fill"
                  className={`h-full rounded-full shadow-[0_0_16px_rgba(34,211,238,0.16)] ${categoryBarClass(row.key)}`}
                  style={{ width: `${barPercent(row.count, indexed)}%` }}
                />
              </div>
              <span className="w-8 shrink-0 text-right text-xs text-zinc-500">{row.count}</span>
            </li>
          ))}
        </ul>
      </section>
      <section className={PANEL} aria-label="Media Mix">
        <h2 className="section-title">Media Mix</h2>
        <ul className="space-y-3">
          {mediaRows.map((row) => (
            <li key={row.key} className="flex items-center justify-between gap-3" data-testid="media-row">
              <span className="text-sm text-zinc-300 capitalize">{row.key}</span>
              <span className="text-xs text-zinc-500">{row.count}</span>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}

function SalientPanel({ items, onOpen }: { items: FrameworkRecord[]; onOpen: (item: FrameworkRecord) => void }) {
  return (
    <section className={PANEL} aria-label="Recent / High Salience">
      <h2 className="section-title">Recent / High Salience</h2>
      <div className="space-y-2">
        {items.map((item, index) => {
          const place = firstPresent(item.domain, item.category);
          return (
            <button
              key={`${index}-${item.path}`}
              type="button"
              data-testid="salient-item"
              onClick={() => onOpen(item)}
              className="block w-full rounded-xl border border-zinc-800 bg-zinc-950/40 px-3 py-2 text-left transition-colors hover:border-cyan-500/35 hover:bg-cyan-500/5"
            >
              <span className="block truncate text-xs font-semibold text-zinc-200">{item.title}</span>
              <span className="mt-1 block truncate text-[11px] text-zinc-500">
                {spaced(significanceStateOf(item))}
                {place !== undefined ? ` / ${place}` : ""}
              </span>
            </button>
          );
        })}
      </div>
    </section>
  );
}

export function SignalRow({ data, onOpen }: { data: DashboardData; onOpen: (item: FrameworkRecord) => void }) {
  return (
    <div className="grid grid-cols-1 gap-4 xl:grid-cols-4" data-testid="dashboard-signal-row">
      <SignalListPanel title="Domains" items={data.domainCounts} />
      <SignalListPanel title="Document Forms" items={data.formCounts} />
      <SignalListPanel title="Significance" items={data.significanceCounts} />
      <SalientPanel items={data.salientItems} onOpen={onOpen} />
    </div>
  );
}

export function MetricRow({ data }: { data: DashboardData }) {
  return (
    <div className="grid grid-cols-1 gap-4 xl:grid-cols-[1.2fr_0.8fr]" data-testid="dashboard-metric-row">
      <MetricPanel title="Temporal Activity" subtitle="Ledger anchors by age window">
        <AgeBucketBars buckets={data.ageBuckets} />
      </MetricPanel>
      <MetricPanel title="Meaning Signal" subtitle="Confirmed and local inference weight">
        <SignificanceBars items={data.meaningSignal} />
      </MetricPanel>
    </div>
  );
}

export function RecentlyIndexed({
  items,
  onOpen,
}: {
  items: FrameworkRecord[];
  onOpen: (item: FrameworkRecord) => void;
}) {
  return (
    <section aria-label="Recently Indexed">
      <h2 className="section-title">Recently Indexed</h2>
      <div className="grid grid-cols-1 gap-3 lg:grid-cols-2">
        {items.map((item, index) => (
          <FrameworkCard key={`${index}-${item.path}`} framework={item} onClick={() => onOpen(item)} />
        ))}
      </div>
    </section>
  );
}

export function EmptyState({ onDrop, onOpenArchivist }: { onDrop: () => void; onOpenArchivist: () => void }) {
  return (
    <div className="py-20 text-center" data-testid="dashboard-empty-state">
      <p className="mb-4 text-zinc-500">No archive items indexed yet.</p>
      <div className="flex justify-center gap-3">
        <button type="button" className="btn-primary" onClick={onDrop}>
          Drop your first file
        </button>
        <button type="button" className="btn-ghost" onClick={onOpenArchivist}>
          Open archivist
        </button>
      </div>
    </div>
  );
}
