// The Explorer's page snapshot at work: the restore read before the first render, the address and
// scroll positions it brings back, the writes after every change, and the banner's two actions.
import { useCallback, useEffect, useRef, useState } from "react";
import type { SetURLSearchParams } from "react-router";
import type { FrameworkRecord, MeaningRecord, SettingsRecord } from "../api";
import { clearPageSnapshot, readPageSnapshot, writePageSnapshot, type PageSnapshotMeta } from "../frame";
import type { EntityDraft, MetadataDraft, SectionOpen } from "./corrections";
import type { ExplorerFilter } from "./dimensions";
import {
  EXPLORER_SNAPSHOT_KEY,
  EXPLORER_SNAPSHOT_ROUTE,
  EXPLORER_SNAPSHOT_SAVE_DELAY_MS,
  EXPLORER_SNAPSHOT_TTL_MS,
  buildExplorerSnapshot,
  restoreExplorerSnapshot,
  type ExplorerRestore,
} from "./explorerSnapshot";

export interface Restored {
  state: ExplorerRestore;
  meta: PageSnapshotMeta;
}

export function readRestore(addressPath: string | null): Restored | null {
  const read = readPageSnapshot<unknown>(EXPLORER_SNAPSHOT_KEY, EXPLORER_SNAPSHOT_ROUTE);
  if (read.payload === null || !read.meta) return null;
  return { state: restoreExplorerSnapshot(read.payload, addressPath, Date.now()), meta: read.meta };
}

/** What the snapshot holds of the page, as it stands. */
export interface SnapshotInput {
  activeFilter: ExplorerFilter;
  selected: FrameworkRecord | null;
  addressPath: string | null;
  dimensionsCollapsed: boolean;
  sectionOpen: SectionOpen;
  metadataDraft: MetadataDraft;
  meaningDraft: MeaningRecord;
  entityDraft: EntityDraft;
  settings: SettingsRecord | null;
}

export function useExplorerSnapshot(
  restored: Restored | null,
  input: SnapshotInput,
  address: { query: string; setSearchParams: SetURLSearchParams },
  refetchFiltered: () => Promise<void>,
) {
  const restoredState = restored?.state ?? null;
  const [restoredMeta, setRestoredMeta] = useState<PageSnapshotMeta | null>(restored?.meta ?? null);
  const railRef = useRef<HTMLDivElement | null>(null);
  const detailRef = useRef<HTMLDivElement | null>(null);
  const { setSearchParams } = address;

  // The restore's own address write replaces the entry: Back then leaves the page.
  useEffect(() => {
    const path = restoredState?.addressPath;
    if (path) setSearchParams({ path }, { replace: true });
    const rail = restoredState?.scrollTop ?? 0;
    const column = restoredState?.detailScrollTop ?? 0;
    if (!restoredState) return;
    const frame = requestAnimationFrame(() => {
      if (railRef.current) railRef.current.scrollTop = rail;
      if (detailRef.current) detailRef.current.scrollTop = column;
    });
    return () => cancelAnimationFrame(frame);
    // Once, when the page mounts: the restore must not run again when the address changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The snapshot, written 450 ms after the last change of what it holds.
  const snapshotTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const snapshotInput = useRef(input);
  snapshotInput.current = input;
  const writeSnapshot = useCallback(() => {
    const held = snapshotInput.current;
    const payload = buildExplorerSnapshot({
      activeFilter: held.activeFilter,
      selectedPath: held.selected?.path ?? null,
      addressPath: held.addressPath,
      dimensionsCollapsed: held.dimensionsCollapsed,
      scrollTop: railRef.current?.scrollTop ?? 0,
      detailScrollTop: detailRef.current?.scrollTop ?? 0,
      sectionOpen: held.sectionOpen,
      metadataDraft: held.metadataDraft,
      meaningDraft: held.meaningDraft,
      entityDraft: held.entityDraft,
      now: Date.now(),
    });
    writePageSnapshot(
      EXPLORER_SNAPSHOT_KEY,
      EXPLORER_SNAPSHOT_ROUTE,
      EXPLORER_SNAPSHOT_TTL_MS,
      payload,
      held.settings?.frameworks_root,
    );
  }, []);
  useEffect(() => {
    snapshotTimer.current = setTimeout(writeSnapshot, EXPLORER_SNAPSHOT_SAVE_DELAY_MS);
    return () => {
      if (snapshotTimer.current) clearTimeout(snapshotTimer.current);
      snapshotTimer.current = null;
    };
  }, [
    input.activeFilter,
    input.dimensionsCollapsed,
    input.metadataDraft,
    input.meaningDraft,
    input.entityDraft,
    address.query,
    input.sectionOpen,
    input.selected?.path,
    input.settings?.frameworks_root,
    writeSnapshot,
  ]);

  const refreshFromBanner = useCallback(() => {
    setRestoredMeta(null);
    void refetchFiltered();
  }, [refetchFiltered]);

  const clearFromBanner = useCallback(() => {
    if (snapshotTimer.current) clearTimeout(snapshotTimer.current);
    clearPageSnapshot(EXPLORER_SNAPSHOT_KEY);
    setRestoredMeta(null);
  }, []);

  return { restoredMeta, refreshFromBanner, clearFromBanner, railRef, detailRef };
}
