export interface StatCardProps {
  label: string;
  value: string;
  mono?: boolean;
}

export const STAT_LABEL_CLASS = "mb-1 text-xs text-zinc-500 capitalize";

/** One figure tile; the half-filled track under the value is decoration. */
export function StatCard({ label, value, mono = false }: StatCardProps) {
  return (
    <div className="velmora-panel group rounded-2xl p-4" data-testid="stat-card">
      <p className={STAT_LABEL_CLASS}>{label}</p>
      <p
        className={`truncate text-xl font-semibold text-zinc-100 transition-colors group-hover:text-[var(--vlm-primary)] ${
          mono ? "mt-1 font-mono" : ""
        }`}
        title={value}
      >
        {value}
      </p>
      <div className="mt-4 h-1 overflow-hidden rounded-full bg-black/45" aria-hidden="true">
        <div className="h-full w-1/2 rounded-full bg-cyan-300/80 shadow-[0_0_14px_rgba(34,211,238,0.28)]" />
      </div>
    </div>
  );
}
