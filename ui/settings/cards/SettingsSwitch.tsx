// The small on/off track of the Settings cards. Only the track toggles; the text beside it does not.
import type { ReactNode } from "react";

export interface SettingsSwitchProps {
  checked: boolean;
  onToggle: () => void;
  /** The text beside the track; it also names the switch. */
  label: ReactNode;
  /** A line under the label. */
  hint?: ReactNode;
  /** The accessible name when the label is no plain text. */
  name?: string;
}

export function SettingsSwitch({ checked, onToggle, label, hint, name }: SettingsSwitchProps) {
  return (
    <div className="flex items-start gap-3">
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={name ?? (typeof label === "string" ? label : undefined)}
        onClick={onToggle}
        className={`relative mt-0.5 inline-flex h-5 w-9 shrink-0 items-center rounded-full transition-colors ${
          checked ? "bg-[var(--vlm-primary)]" : "bg-zinc-700"
        }`}
      >
        <span
          aria-hidden
          className={`inline-block h-4 w-4 rounded-full bg-white shadow transition-transform ${
            checked ? "translate-x-[18px]" : "translate-x-0.5"
          }`}
        />
      </button>
      <div className="min-w-0">
        <div className="text-sm text-[var(--vlm-text)]">{label}</div>
        {hint ? <div className="mt-0.5 text-xs text-[var(--vlm-text-muted)]">{hint}</div> : null}
      </div>
    </div>
  );
}

/** A switch in a bordered box, as the cards set them out in grids. */
export function SwitchTile(props: SettingsSwitchProps) {
  return (
    <div className="rounded-lg border border-zinc-800 p-3">
      <SettingsSwitch {...props} />
    </div>
  );
}
