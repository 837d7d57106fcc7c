import { useRef } from "react";
import { RotateCcw } from "lucide-react";
import { DEFAULT_THEME } from "../../frame";
import type { ThemePalette } from "../../api";
import { SettingsCard } from "./SettingsCard";
import { useSettingsPage } from "../hooks";
import { cancelThemeSave, paletteWith, scheduleThemeSave, themeColorFields } from "../rules";

const PREVIEW_CHIPS: readonly { key: keyof ThemePalette; label: string; ink: string }[] = [
  { key: "primary", label: "Primary", ink: "#ffffff" },
  { key: "secondary", label: "Secondary", ink: "#ffffff" },
  { key: "tertiary", label: "Tertiary", ink: "#000000" },
  { key: "accent", label: "Accent", ink: "#ffffff" },
];

export function ThemeSection() {
  const { theme, save } = useSettingsPage();
  const { theme: palette, setTheme, reset } = theme;
  // The palette as this card last made it, ahead of the provider's next render.
  const live = useRef(palette);
  live.current = palette;

  const changeThemeColor = (key: keyof ThemePalette, colour: string) => {
    const next = paletteWith(live.current, key, colour);
    live.current = next;
    setTheme({ [key]: colour });
    scheduleThemeSave(() => void save({ theme: next }));
  };

  const resetTheme = () => {
    cancelThemeSave();
    reset();
    live.current = { ...DEFAULT_THEME };
    void save({ theme: { ...DEFAULT_THEME } });
  };

  return (
    <SettingsCard
      title="Theme"
      description="Pick any colors you like. Changes preview live across the app and the saved palette syncs to the server."
      actions={
        <button
          type="button"
          onClick={resetTheme}
          className="inline-flex items-center gap-1 text-xs text-[var(--vlm-text-muted)] hover:text-[var(--vlm-text)]"
        >
          <RotateCcw aria-hidden className="h-3 w-3" />
          Reset to defaults
        </button>
      }
    >
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        {themeColorFields.map((field) => (
          <div
            key={field.key}
            className="flex items-center gap-3 rounded-lg border border-[var(--vlm-border)] bg-[color-mix(in_srgb,var(--vlm-surface)_60%,transparent)] p-3"
          >
            <input
              type="color"
              aria-label={field.label}
              value={palette[field.key]}
              onChange={(event) => changeThemeColor(field.key, event.target.value)}
              className="h-10 w-10 shrink-0 cursor-pointer rounded border-0 bg-transparent p-0"
            />
            <div className="min-w-0">
              <div className="flex items-baseline gap-2">
                <span className="text-sm text-[var(--vlm-text)]">{field.label}</span>
                <span className="font-mono text-[10px] text-[var(--vlm-text-muted)] uppercase">
                  {palette[field.key]}
                </span>
              </div>
              <div className="text-xs text-[var(--vlm-text-muted)]">{field.hint}</div>
            </div>
          </div>
        ))}
      </div>
      <div className="flex flex-wrap items-center gap-2 rounded-lg border border-[var(--vlm-border)] p-3 text-xs">
        <span className="text-[var(--vlm-text-muted)]">Preview:</span>
        {PREVIEW_CHIPS.map((chip) => (
          <span key={chip.key} className="rounded px-2 py-1" style={{ background: palette[chip.key], color: chip.ink }}>
            {chip.label}
          </span>
        ))}
      </div>
    </SettingsCard>
  );
}
