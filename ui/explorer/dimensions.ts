// The dimensions rail's rules: which categories and contexts it offers, their counts over the
// archive ledger, and how a new dimension is checked and stored.
import { DEFAULT_CATEGORIES, type FrameworkRecord, type SettingsPatch, type SettingsRecord } from "../api";
import { ContextMatcher, dimensionLabel, dimensionSlug } from "./ranking";

export type ExplorerFilterKind = "all" | "category" | "context";

export interface ExplorerFilter {
  kind: ExplorerFilterKind;
  value: string;
}

export const ALL_FILTER: Readonly<ExplorerFilter> = Object.freeze({ kind: "all", value: "all" });
export const OFFERED_CONTEXTS = 8;

export type DimensionKind = "category" | "context";

/** The categories in effect: the stored list, or the defaults while it is empty or not loaded. */
export function effectiveCategories(settings: SettingsRecord | null): readonly string[] {
  return settings && settings.categories.length > 0 ? settings.categories : DEFAULT_CATEGORIES;
}

/** "all", the categories in effect, then categories only ledger items carry; no doubles, no empties. */
export function categoryList(settings: SettingsRecord | null, ledger: readonly FrameworkRecord[]): string[] {
  const entries = new Set<string>(["all", ...effectiveCategories(settings)]);
  for (const item of ledger) if (typeof item.category === "string" && item.category !== "") entries.add(item.category);
  return [...entries];
}

/** How many ledger items carry each category, compared exactly. */
export function categoryCounts(ledger: readonly FrameworkRecord[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const item of ledger) {
    if (typeof item.category !== "string") continue;
    counts.set(item.category, (counts.get(item.category) ?? 0) + 1);
  }
  return counts;
}

/** The known contexts the rail offers: the first eight stored. */
export function offeredContexts(settings: SettingsRecord | null): string[] {
  return settings ? settings.library.known_contexts.slice(0, OFFERED_CONTEXTS) : [];
}

/** How many ledger items belong to each context, by the local context rule. */
export function contextCounts(ledger: readonly FrameworkRecord[], contexts: readonly string[]): Map<string, number> {
  const matcher = new ContextMatcher(contexts);
  const tallies = new Array<number>(contexts.length).fill(0);
  for (const item of ledger) {
    const found = matcher.match(item);
    for (let index = 0; index < found.length; index += 1) tallies[index] += found[index];
  }
  const counts = new Map<string, number>(contexts.map((context) => [context, 0]));
  contexts.forEach((context, index) => counts.set(context, (counts.get(context) ?? 0) + tallies[index]));
  return counts;
}

export function filtersEqual(a: ExplorerFilter, b: ExplorerFilter): boolean {
  return a.kind === b.kind && a.value === b.value;
}

/** The filter that a rail entry sets. */
export function categoryFilter(entry: string): ExplorerFilter {
  return entry === "all" ? { ...ALL_FILTER } : { kind: "category", value: entry };
}

export function isCategoryHighlighted(filter: ExplorerFilter, entry: string): boolean {
  return filter.kind !== "context" && filter.value === entry;
}

/** The collapsed rail's vertical label. */
export function collapsedRailLabel(filter: ExplorerFilter): string {
  return filter.kind === "all" ? "All" : dimensionLabel(filter.value);
}

/** A chip's text: "client work (3)". */
export function contextChipText(context: string, count: number): string {
  return `${dimensionLabel(context).toLowerCase()} (${count})`;
}

export type DimensionAddition =
  | { ok: false; message: string }
  | { ok: true; slug: string; settings: SettingsRecord; patch: SettingsPatch; filter: ExplorerFilter };

/** Checks a new dimension and gives the settings copy with it, and the one-key write that stores it. */
export function addDimension(settings: SettingsRecord | null, kind: DimensionKind, name: string): DimensionAddition {
  const slug = dimensionSlug(name);
  if (!settings) return { ok: false, message: "Settings are still loading." };
  if (slug === "") return { ok: false, message: "Name the new dimension first." };
  if (kind === "category") {
    const current = effectiveCategories(settings);
    if (current.includes(slug)) return { ok: false, message: "That category already exists." };
    const categories = [...current, slug];
    return {
      ok: true,
      slug,
      settings: { ...settings, categories },
      patch: { categories },
      filter: { kind, value: slug },
    };
  }
  if (settings.library.known_contexts.includes(slug)) return { ok: false, message: "That context already exists." };
  const library = { ...settings.library, known_contexts: [...settings.library.known_contexts, slug] };
  return { ok: true, slug, settings: { ...settings, library }, patch: { library }, filter: { kind, value: slug } };
}

export const DIMENSION_ADDED_NOTE = "Dimension added. Run a classification refresh to attach existing files.";

export function reviewNote(result: { reviewed: number; changed: number; meaning_changed?: number | null }): string {
  return `Reviewed ${result.reviewed} item(s); updated ${result.changed}; inferred meaning on ${result.meaning_changed ?? 0}.`;
}
