import { barPercent, type LabelledCount } from "./dashboardFigures";

/** One bar per age window, scaled to the fullest window. */
export function AgeBucketBars({ buckets }: { buckets: readonly LabelledCount[] }) {
  const largest = Math.max(1, ...buckets.map((bucket) => bucket.count));
  return (
    <ul className="space-y-3">
      {buckets.map((bucket) => (
        <li
          key={bucket.label}
          className="grid grid-cols-[5rem_1fr_2.5rem] items-center gap-3 text-xs"
          data-testid="age-bucket"
        >
          <span className="text-zinc-500">{bucket.label}</span>
          <div className="h-2 overflow-hidden rounded-full bg-black/50 shadow-inner">
            <div
              className="metric-glow-fill h-full rounded-full"
              data-testid="age-fill"
              style={{ width: `${barPercent(bucket.count, largest, 4)}%` }}
            />
          </div>
          <span className="text-right font-mono text-zinc-500">{bucket.count}</span>
        </li>
      ))}
    </ul>
  );
}
