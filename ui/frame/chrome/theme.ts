// The colour palette and how it reaches the document: ten custom properties on the root element
// and the body's own colours.

import { DEFAULT_THEME_PALETTE, THEME_STORAGE_KEY, type ThemePalette } from "../../api";
import { readStoredJson, writeStoredJson } from "../../platform";

export const DEFAULT_THEME: Readonly<ThemePalette> = DEFAULT_THEME_PALETTE;

/** Writes the palette into the document; colours are passed on unchecked. */
export function applyTheme(theme: ThemePalette, doc: Document = document): void {
  const root = doc.documentElement.style;
  root.setProperty("--vlm-primary", theme.primary);
  root.setProperty("--vlm-secondary", theme.secondary);
  root.setProperty("--vlm-tertiary", theme.tertiary);
  root.setProperty("--vlm-accent", theme.accent);
  root.setProperty("--vlm-bg", theme.bg);
  root.setProperty("--vlm-bg-secondary", theme.surface);
  root.setProperty("--vlm-surface", theme.surface);
  root.setProperty("--vlm-text", theme.text);
  root.setProperty("--vlm-text-muted", `color-mix(in srgb, ${theme.text} 55%, transparent)`);
  root.setProperty("--vlm-border", `color-mix(in srgb, ${theme.text} 12%, transparent)`);
  if (doc.body) {
    doc.body.style.background = theme.bg;
    doc.body.style.color = theme.text;
  }
}

/** The default palette overlaid with whatever keys an object holds. */
export function overlayTheme(source: unknown): ThemePalette {
  if (source && typeof source === "object" && !Array.isArray(source)) {
    return { ...DEFAULT_THEME, ...(source as Partial<ThemePalette>) };
  }
  return { ...DEFAULT_THEME };
}

/** The palette kept from the last session, or the default one. */
export function readStoredTheme(): ThemePalette {
  return overlayTheme(readStoredJson(THEME_STORAGE_KEY));
}

/** The palette is applied even when it cannot be kept. */
export function storeTheme(theme: ThemePalette): void {
  writeStoredJson(THEME_STORAGE_KEY, theme);
}
