import { barPercent, spaced, type CountPair } from "./dashboardFigures";

export interface SignalListPanelProps {
  title: string;
  items: readonly CountPair[];
}

/** A titled list of counts, each bar scaled to the largest. */
export function SignalListPanel({ title, items }: SignalListPanelProps) {
  const largest = Math.max(1, ...items.map((item) => item.count));
  return (
    <section className="velmora-panel rounded-2xl p-5" aria-label={title}>
      <h2 className="section-title">{title}</h2>
      {items.length === 0 ? (
        <p className="text-sm text-zinc-600">No signal yet.</p>
      ) : (
        <ul className="space-y-2">
          {items.map((item) => (
            <li key={item.key} data-testid="signal-entry">
              <div className="flex items-center justify-between gap-2">
                <span className="truncate text-sm text-zinc-400" title={spaced(item.key)}>
                  {spaced(item.key)}
                </span>
                <span className="text-xs text-zinc-600">{item.count}</span>
              </div>
              <div className="mt-1.5 h-1.5 overflow-hidden rounded-full bg-black/50 shadow-inner">
                <div
                  className="metric-glow-fill h-full rounded-full"
                  data-testid="signal-fill"
                  style={{ width: `${barPercent(item.count, largest, 3)}%` }}
                />
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
