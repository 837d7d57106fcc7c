// A choice among several, drawn as a card: the selected one in the primary colour.
import type { ReactNode } from "react";

export interface OptionCardProps {
  label: string;
  description?: ReactNode;
  selected: boolean;
  onSelect: () => void;
  /** A line under the description, such as a feedback option's state. */
  footer?: ReactNode;
}

export function OptionCard({ label, description, selected, onSelect, footer }: OptionCardProps) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      className={`rounded-lg border p-3 text-left transition-colors ${
        selected
          ? "border-[color-mix(in_srgb,var(--vlm-primary)_60%,transparent)] bg-[color-mix(in_srgb,var(--vlm-primary)_10%,transparent)]"
          : "border-zinc-700 hover:border-zinc-500"
      }`}
    >
      <div className="text-sm font-medium text-[var(--vlm-text)]">{label}</div>
      {description ? <div className="mt-1 text-xs text-[var(--vlm-text-muted)]">{description}</div> : null}
      {footer}
    </button>
  );
}

/** Option cards in three columns from the medium breakpoint up. */
export function OptionGrid({ children }: { children: ReactNode }) {
  return <div className="grid grid-cols-1 gap-3 md:grid-cols-3">{children}</div>;
}
