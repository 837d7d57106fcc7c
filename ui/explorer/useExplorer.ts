// The Explorer's page state, made of its parts: the reads, the drafts, the selection and the
// address, the snapshot, the rail's actions and the item menu.
import { useCallback, useEffect, useState } from "react";
import { useSearchParams } from "react-router";
import type { FrameworkRecord } from "../api";
import { readStorage, writeStorage } from "../platform";
import { ALL_FILTER, type ExplorerFilter } from "./dimensions";
import { RAIL_COLLAPSED_KEY } from "./explorerSnapshot";
import { useCorrectionActions, useExplorerDrafts } from "./useExplorerDrafts";
import { useExplorerReads } from "./useExplorerReads";
import { useAddressSelection, useExplorerSelection } from "./useExplorerSelection";
import { readRestore, useExplorerSnapshot } from "./useExplorerSnapshot";
import { useRailActions } from "./useRailActions";

export { LEDGER_LIMIT, LIST_LIMIT } from "./useExplorerReads";

export interface ItemMenuState {
  x: number;
  y: number;
  item: FrameworkRecord;
}

function readRailFlag(): boolean {
  return readStorage("localStorage", RAIL_COLLAPSED_KEY) === "1";
}

function writeRailFlag(collapsed: boolean): void {
  writeStorage("localStorage", RAIL_COLLAPSED_KEY, collapsed ? "1" : "0");
}

export function useExplorer() {
  const [searchParams, setSearchParams] = useSearchParams();
  const addressPath = searchParams.get("path") || null;

  // The snapshot is read once, before the first render, so the first list read already uses its filter.
  const [restored] = useState(() => readRestore(addressPath));
  const restoredState = restored?.state ?? null;

  const [activeFilter, setActiveFilter] = useState<ExplorerFilter>(restoredState?.activeFilter ?? ALL_FILTER);
  const [dimensionsCollapsed, setDimensionsCollapsed] = useState<boolean>(() =>
    restoredState ? restoredState.dimensionsCollapsed : readRailFlag(),
  );
  const [menu, setMenu] = useState<ItemMenuState | null>(null);
  const openMenu = useCallback((item: FrameworkRecord, x: number, y: number) => {
    setMenu({ item, x, y });
  }, []);
  const closeMenu = useCallback(() => setMenu(null), []);

  const reads = useExplorerReads(activeFilter);
  const { filtered, settings, ledger, reloadLedger } = reads;
  const refetchFiltered = filtered.refetch;
  const drafts = useExplorerDrafts(restoredState);
  const selection = useExplorerSelection(restoredState, drafts);
  const { selectItem, chooseFilter } = useAddressSelection({
    addressPath,
    setSearchParams,
    selection,
    listedItems: filtered.data?.items,
    ledger,
    activeFilter,
    setActiveFilter,
    setDimensionsCollapsed,
    closeMenu,
  });
  const snapshot = useExplorerSnapshot(
    restored,
    { activeFilter, selected: selection.selected, addressPath, dimensionsCollapsed, settings, ...drafts },
    { query: searchParams.toString(), setSearchParams },
    refetchFiltered,
  );
  useEffect(() => {
    writeRailFlag(dimensionsCollapsed);
  }, [dimensionsCollapsed]);

  const rail = useRailActions({
    settings,
    setSettings: reads.setSettings,
    reloadLedger,
    refetchFiltered,
    setActiveFilter,
    setDimensionsCollapsed,
    selection,
  });
  const corrections = useCorrectionActions(drafts, selection, {
    reloadLedger,
    setEntities: reads.setEntities,
    refetchFiltered,
  });

  return {
    activeFilter,
    selected: selection.selected,
    detail: selection.detail,
    previewUrl: selection.previewUrl,
    connections: selection.connections,
    settings,
    ledger,
    entities: reads.entities,
    filtered,
    ...rail,
    metadataDraft: drafts.metadataDraft,
    setMetadataDraft: drafts.setMetadataDraft,
    meaningDraft: drafts.meaningDraft,
    setMeaningDraft: drafts.setMeaningDraft,
    entityDraft: drafts.entityDraft,
    setEntityDraft: drafts.setEntityDraft,
    editMessage: drafts.editMessage,
    sectionOpen: drafts.sectionOpen,
    toggleSection: drafts.toggleSection,
    dimensionsCollapsed,
    setDimensionsCollapsed,
    menu,
    openMenu,
    closeMenu,
    ...snapshot,
    selectItem,
    chooseFilter,
    ...corrections,
  };
}

export type ExplorerState = ReturnType<typeof useExplorer>;
