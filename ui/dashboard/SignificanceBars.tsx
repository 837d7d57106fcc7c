import type { CSSProperties } from "react";
import { barPercent, spaced, type LabelledCount } from "./dashboardFigures";

const FILL_STYLES: Readonly<Record<string, CSSProperties>> = {
  lifetime: { backgroundColor: "#fcd34d" },
  durable: { backgroundColor: "var(--vlm-primary)" },
  temporary: { backgroundColor: "#e879f9" },
};
const OTHER_FILL: CSSProperties = { backgroundColor: "#71717a" };

export function significanceFillStyle(label: string): CSSProperties {
  return Object.hasOwn(FILL_STYLES, label) ? FILL_STYLES[label] : OTHER_FILL;
}

/** One coloured bar per state, each its share of all the states given. */
export function SignificanceBars({ items }: { items: readonly LabelledCount[] }) {
  const total = Math.max(
    1,
    items.reduce((sum, item) => sum + item.count, 0),
  );
  return (
    <ul className="space-y-3">
      {items.map((item) => (
        <li key={item.label} data-testid="significance-bar">
          <div className="flex items-center justify-between text-xs">
            <span className="text-zinc-400 capitalize">{spaced(item.label)}</span>
            <span className="font-mono text-zinc-600">{item.count}</span>
          </div>
          <div className="mt-1 h-2 overflow-hidden rounded-full bg-black/50 shadow-inner">
            <div
              className="h-full rounded-full"
              data-testid="significance-fill"
              style={{ ...significanceFillStyle(item.label), width: `${barPercent(item.count, total, 4)}%` }}
            />
          </div>
        </li>
      ))}
    </ul>
  );
}
