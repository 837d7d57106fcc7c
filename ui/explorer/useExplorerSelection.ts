// The Explorer's selection: the selected item with its detail, preview and connections, how a new
// selection treats the drafts, and the address that names the selected item.
import { useCallback, useEffect, useRef, useState } from "react";
import type { SetURLSearchParams } from "react-router";
import {
  frameworkPreviewUrl,
  getFrameworkConnections,
  getFrameworkDetail,
  useLatestRun,
  type FrameworkDetail,
  type FrameworkRecord,
} from "../api";
import { metadataDraftOf, sectionOpenFor } from "./corrections";
import { ALL_FILTER, type ExplorerFilter } from "./dimensions";
import type { ExplorerRestore } from "./explorerSnapshot";
import { meaningOf } from "./ranking";
import type { ExplorerDrafts } from "./useExplorerDrafts";

/** Which of the item's values its next selection and detail leave alone. */
export interface KeepRule {
  path: string;
  drafts: boolean;
  sections: boolean;
}

export function useExplorerSelection(restoredState: ExplorerRestore | null, drafts: ExplorerDrafts) {
  const { setMetadataDraft, setMeaningDraft, setEditMessage, setSectionOpen } = drafts;
  const [selected, setSelected] = useState<FrameworkRecord | null>(null);
  const [detail, setDetail] = useState<FrameworkDetail | null>(null);
  const [preview, setPreview] = useState<{ path: string; url: string } | null>(null);
  const [connections, setConnections] = useState<FrameworkRecord[]>([]);
  const selectedRef = useRef<FrameworkRecord | null>(null);
  selectedRef.current = selected;
  // The restored item keeps its restored values through its first selection and detail.
  const restoreRule = useRef<KeepRule | null>(
    restoredState?.selectedPath
      ? { path: restoredState.selectedPath, drafts: restoredState.drafts !== null, sections: true }
      : null,
  );
  const detailRule = useRef<KeepRule | null>(null);
  const selectionRuns = useLatestRun();

  /** Makes `next` the selected item; the drafts start from it unless a rule keeps them. */
  const applySelection = useCallback(
    (next: FrameworkRecord | null, keep?: KeepRule) => {
      const pending = restoreRule.current;
      restoreRule.current = null;
      const rule = keep ?? (next && pending?.path === next.path ? pending : null);
      detailRule.current = next && rule ? rule : null;
      const previousPath = selectedRef.current?.path;
      selectedRef.current = next;
      setSelected(next);
      if (!next) return;
      if (!rule?.drafts) {
        setMetadataDraft(metadataDraftOf(next));
        setMeaningDraft(meaningOf(next));
      }
      if (next.path !== previousPath) setEditMessage(null);
    },
    [setMetadataDraft, setMeaningDraft, setEditMessage],
  );

  // The reads of a selection; answers for a selection that has changed since are dropped.
  useEffect(() => {
    const current = selectionRuns.begin();
    if (!selected) {
      setConnections([]);
      setDetail(null);
      setPreview(null);
      return;
    }
    const path = selected.path;
    setDetail((shown) => (shown?.path === path ? shown : null));
    setPreview((shown) => (shown?.path === path ? shown : null));
    getFrameworkConnections(path).then(
      (answer) => current() && setConnections(answer.connections ?? []),
      () => current() && setConnections([]),
    );
    getFrameworkDetail(path)
      .then(async (answer) => {
        if (!current()) return;
        setDetail(answer);
        const rule = detailRule.current?.path === path ? detailRule.current : null;
        detailRule.current = null;
        if (!rule?.drafts) setMeaningDraft(meaningOf(answer));
        if (!rule?.sections) setSectionOpen(sectionOpenFor(answer));
        const url = await frameworkPreviewUrl(path);
        if (current()) setPreview({ path, url });
      })
      .catch(() => {
        if (!current()) return;
        setDetail(null);
        setPreview(null);
      });
  }, [selected, selectionRuns, setMeaningDraft, setSectionOpen]);

  return {
    selected,
    selectedRef,
    applySelection,
    detail,
    setDetail,
    previewUrl: preview && selected && preview.path === selected.path ? preview.url : null,
    connections,
  };
}

export type ExplorerSelection = ReturnType<typeof useExplorerSelection>;

export interface AddressInput {
  addressPath: string | null;
  setSearchParams: SetURLSearchParams;
  selection: ExplorerSelection;
  listedItems: readonly FrameworkRecord[] | undefined;
  ledger: readonly FrameworkRecord[];
  activeFilter: ExplorerFilter;
  setActiveFilter: (filter: ExplorerFilter) => void;
  setDimensionsCollapsed: (collapsed: boolean) => void;
  closeMenu: () => void;
}

/**
 * The address and the selection follow each other: a path in the address selects its item once a
 * list holds it, choosing an item writes its path, and choosing a filter clears both.
 */
export function useAddressSelection(input: AddressInput) {
  const { addressPath, setSearchParams, listedItems, ledger, activeFilter, setActiveFilter } = input;
  const { setDimensionsCollapsed, closeMenu } = input;
  const { selected, selectedRef, applySelection } = input.selection;

  // A path that a filter has just cleared: the address may still show it for a render or two,
  // until the router takes the new address, and it must not select its item again meanwhile.
  const clearedAddress = useRef<string | null>(null);
  if (clearedAddress.current !== null && clearedAddress.current !== addressPath) clearedAddress.current = null;

  // Following the address: its path selects the item once a list holds it.
  useEffect(() => {
    if (!addressPath || addressPath === selectedRef.current?.path) return;
    if (addressPath === clearedAddress.current) return;
    const inList = listedItems?.find((item) => item.path === addressPath);
    if (inList) {
      applySelection(inList);
      return;
    }
    const inLedger = ledger.find((item) => item.path === addressPath);
    if (!inLedger) return;
    applySelection(inLedger);
    if (activeFilter.kind !== "all") setActiveFilter({ ...ALL_FILTER });
  }, [
    addressPath,
    selected?.path,
    activeFilter.kind,
    listedItems,
    ledger,
    applySelection,
    selectedRef,
    setActiveFilter,
  ]);

  const selectItem = useCallback(
    (item: FrameworkRecord) => {
      applySelection(item);
      closeMenu();
      setSearchParams({ path: item.path });
    },
    [applySelection, closeMenu, setSearchParams],
  );

  const chooseFilter = useCallback(
    (filter: ExplorerFilter) => {
      setActiveFilter(filter);
      if (filter.kind !== "all") setDimensionsCollapsed(true);
      clearedAddress.current = addressPath;
      applySelection(null);
      setSearchParams((params) => {
        const next = new URLSearchParams(params);
        next.delete("path");
        return next;
      });
    },
    [addressPath, applySelection, setActiveFilter, setDimensionsCollapsed, setSearchParams],
  );

  return { selectItem, chooseFilter };
}
