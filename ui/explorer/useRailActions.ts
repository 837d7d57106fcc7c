// The dimensions rail's two actions: adding a category or a context, and the ontology review.
import { useCallback, useState, type Dispatch, type SetStateAction } from "react";
import { getSettings, messageOf, reviewOntology, saveSettings, useLatestRun, type SettingsRecord } from "../api";
import { DIMENSION_ADDED_NOTE, addDimension, reviewNote, type DimensionKind, type ExplorerFilter } from "./dimensions";
import type { ExplorerReads } from "./useExplorerReads";
import type { ExplorerSelection } from "./useExplorerSelection";

export interface RailInput {
  settings: SettingsRecord | null;
  setSettings: Dispatch<SetStateAction<SettingsRecord | null>>;
  reloadLedger: ExplorerReads["reloadLedger"];
  refetchFiltered: () => Promise<void>;
  setActiveFilter: (filter: ExplorerFilter) => void;
  setDimensionsCollapsed: (collapsed: boolean) => void;
  selection: Pick<ExplorerSelection, "selectedRef" | "applySelection">;
}

export function useRailActions(input: RailInput) {
  const { settings, setSettings, reloadLedger, refetchFiltered, setActiveFilter, setDimensionsCollapsed } = input;
  const { selectedRef, applySelection } = input.selection;
  const { mounted } = useLatestRun();
  const [addOpen, setAddOpen] = useState(false);
  const [addKind, setAddKind] = useState<DimensionKind>("category");
  const [addName, setAddName] = useState("");
  const [addMessage, setAddMessage] = useState<string | null>(null);
  const [reviewBusy, setReviewBusy] = useState(false);
  const [railNote, setRailNote] = useState<string | null>(null);

  const addDimensionNow = useCallback(async () => {
    setAddMessage(null);
    const addition = addDimension(settings, addKind, addName);
    if (!addition.ok) {
      setAddMessage(addition.message);
      return;
    }
    const before = settings;
    setSettings(addition.settings);
    try {
      await saveSettings(addition.patch);
    } catch (failure) {
      // The copy shows only what is stored, so the same name can be tried again.
      setSettings((copy) => (copy === addition.settings ? before : copy));
      setAddMessage(messageOf(failure));
      return;
    }
    setActiveFilter(addition.filter);
    setDimensionsCollapsed(true);
    setAddName("");
    setAddOpen(false);
    setRailNote(DIMENSION_ADDED_NOTE);
    await reloadLedger().catch(() => undefined);
    void refetchFiltered();
  }, [settings, addKind, addName, setSettings, setActiveFilter, setDimensionsCollapsed, reloadLedger, refetchFiltered]);

  const refreshClassification = useCallback(async () => {
    setReviewBusy(true);
    setRailNote(null);
    try {
      const result = await reviewOntology("explorer");
      const [freshSettings] = await Promise.all([getSettings(), reloadLedger()]);
      if (mounted()) setSettings(freshSettings);
      setRailNote(reviewNote(result));
      void refetchFiltered();
      const current = selectedRef.current;
      if (current) {
        const fresh = (await reloadLedger()).find((item) => item.path === current.path);
        if (fresh && selectedRef.current?.path === current.path) applySelection(fresh);
      }
    } catch (failure) {
      if (mounted()) setRailNote(messageOf(failure));
    } finally {
      if (mounted()) setReviewBusy(false);
    }
  }, [mounted, setSettings, reloadLedger, refetchFiltered, selectedRef, applySelection]);

  return {
    addOpen,
    setAddOpen,
    addKind,
    setAddKind,
    addName,
    setAddName,
    addMessage,
    reviewBusy,
    railNote,
    addDimension: addDimensionNow,
    refreshClassification,
  };
}
