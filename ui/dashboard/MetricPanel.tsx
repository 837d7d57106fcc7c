import type { ReactNode } from "react";

export interface MetricPanelProps {
  title: string;
  subtitle: string;
  children: ReactNode;
}

/** A titled frame around a chart. */
export function MetricPanel({ title, subtitle, children }: MetricPanelProps) {
  return (
    <section className="velmora-panel rounded-2xl p-5" aria-label={title}>
      <h2 className="section-title mb-1">{title}</h2>
      <p className="text-xs text-zinc-600">{subtitle}</p>
      <div className="mt-4">{children}</div>
    </section>
  );
}
