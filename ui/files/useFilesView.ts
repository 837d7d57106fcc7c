// How the page shows a listing: its view mode, order, grouping and pinned places. Each starts from
// the restored snapshot, else from the stored preferences, and is stored again as it changes.
import { useCallback, useEffect, useState } from "react";
import type { FileSortKey, GroupMode, SortDirection } from "./entryOrder";
import type { RestoredFiles } from "./filesSnapshot";
import { loadViewPreferences, storePins, storeSortPreferences, storeViewMode, type ViewMode } from "./viewPreferences";

export function useFilesView(restored: RestoredFiles | null) {
  const [preferences] = useState(loadViewPreferences);
  const [viewMode, setViewMode] = useState<ViewMode>(restored?.viewMode ?? preferences.viewMode);
  const [sortKey, setSortKey] = useState<FileSortKey>(restored?.sortKey ?? preferences.sortKey);
  const [sortDirection, setSortDirection] = useState<SortDirection>(
    restored?.sortDirection ?? preferences.sortDirection,
  );
  const [groupMode, setGroupMode] = useState<GroupMode>(restored?.groupMode ?? preferences.groupMode);
  const [pinnedPlaces, setPinnedPlaces] = useState<string[]>(restored?.pinnedPlaces ?? preferences.pinnedPlaces);

  useEffect(() => storeViewMode(viewMode), [viewMode]);
  useEffect(() => storeSortPreferences(sortKey, sortDirection, groupMode), [sortKey, sortDirection, groupMode]);
  useEffect(() => storePins(pinnedPlaces), [pinnedPlaces]);

  const flipDirection = useCallback(() => setSortDirection((direction) => (direction === "asc" ? "desc" : "asc")), []);
  const flipGroup = useCallback(() => setGroupMode((mode) => (mode === "kind" ? "mixed" : "kind")), []);

  return {
    viewMode,
    setViewMode,
    sortKey,
    setSortKey,
    sortDirection,
    flipDirection,
    groupMode,
    flipGroup,
    pinnedPlaces,
    setPinnedPlaces,
  };
}

export type FilesView = ReturnType<typeof useFilesView>;
