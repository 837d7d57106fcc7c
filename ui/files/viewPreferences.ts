// The five view preferences of the Files page in local storage. Each reader turns any stored value
// into a valid one; the snapshot's restore uses the same readers.
import { readStorage, writeStorage } from "../platform";
import { isFileSortKey, type FileSortKey, type GroupMode, type SortDirection } from "./entryOrder";

export const VIEW_MODE_KEY = "velmora.files.view_mode";
export const SORT_KEY_KEY = "velmora.files.sort_key";
export const SORT_DIRECTION_KEY = "velmora.files.sort_direction";
export const GROUP_MODE_KEY = "velmora.files.group_mode";
export const PINNED_PLACES_KEY = "velmora.files.pinned_places";

export const VIEW_MODES = ["table", "compact", "cards"] as const;
export type ViewMode = (typeof VIEW_MODES)[number];

export interface ViewPreferences {
  viewMode: ViewMode;
  sortKey: FileSortKey;
  sortDirection: SortDirection;
  groupMode: GroupMode;
  pinnedPlaces: string[];
}

export function readViewMode(value: unknown): ViewMode {
  return VIEW_MODES.find((mode) => mode === value) ?? "table";
}

export function readSortKey(value: unknown): FileSortKey {
  return isFileSortKey(value) ? value : "size";
}

export function readSortDirection(value: unknown): SortDirection {
  return value === "asc" || value === "desc" ? value : "desc";
}

export function readGroupMode(value: unknown): GroupMode {
  return value === "mixed" ? "mixed" : "kind";
}

/** The texts of a list (pins, paths); anything that is no list gives none. */
export function readTextList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

/** The pins from their stored JSON text. */
export function readPinsText(text: string | null): string[] {
  if (text === null) return [];
  try {
    return readTextList(JSON.parse(text));
  } catch {
    return [];
  }
}

export function loadViewPreferences(): ViewPreferences {
  const read = (key: string) => readStorage("localStorage", key);
  return {
    viewMode: readViewMode(read(VIEW_MODE_KEY)),
    sortKey: readSortKey(read(SORT_KEY_KEY)),
    sortDirection: readSortDirection(read(SORT_DIRECTION_KEY)),
    groupMode: readGroupMode(read(GROUP_MODE_KEY)),
    pinnedPlaces: readPinsText(read(PINNED_PLACES_KEY)),
  };
}

export function storeViewMode(mode: ViewMode): void {
  writeStorage("localStorage", VIEW_MODE_KEY, mode);
}

export function storeSortPreferences(key: FileSortKey, direction: SortDirection, group: GroupMode): void {
  writeStorage("localStorage", SORT_KEY_KEY, key);
  writeStorage("localStorage", SORT_DIRECTION_KEY, direction);
  writeStorage("localStorage", GROUP_MODE_KEY, group);
}

export function storePins(pins: readonly string[]): void {
  writeStorage("localStorage", PINNED_PLACES_KEY, JSON.stringify(pins));
}
