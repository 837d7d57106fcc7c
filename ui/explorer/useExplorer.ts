// The Explorer's page state: its reads, the selection and the address, the drafts and the actions.
import { useCallback, useEffect, useRef, useState } from "react";
import { useSearchParams } from "react-router";
import {
  createEntity,
  frameworkPreviewUrl,
  getFrameworkConnections,
  getFrameworkDetail,
  getSettings,
  linkEntity,
  listEntities,
  listFrameworks,
  reviewOntology,
  saveSettings,
  updateFrameworkMetadata,
  useResource,
  type EntityRecord,
  type FrameworkDetail,
  type FrameworkList,
  type FrameworkRecord,
  type MeaningRecord,
  type SettingsRecord,
} from "../api";
import { readStorage, writeStorage } from "../platform";
import { clearPageSnapshot, readPageSnapshot, writePageSnapshot, type PageSnapshotMeta } from "../frame/pageSnapshot";
import {
  ALL_SECTIONS_OPEN,
  EMPTY_METADATA_DRAFT,
  INITIAL_ENTITY_DRAFT,
  createEntityBody,
  linkEntityBody,
  metadataDraftOf,
  metadataUpdateBody,
  sameEntityDraft,
  sectionOpenFor,
  updatedMessage,
  withEntityInFront,
  type EntityDraft,
  type MetadataDraft,
  type SectionOpen,
} from "./corrections";
import {
  ALL_FILTER,
  DIMENSION_ADDED_NOTE,
  addDimension,
  reviewNote,
  type DimensionKind,
  type ExplorerFilter,
} from "./dimensions";
import {
  EXPLORER_SNAPSHOT_KEY,
  EXPLORER_SNAPSHOT_ROUTE,
  EXPLORER_SNAPSHOT_SAVE_DELAY_MS,
  EXPLORER_SNAPSHOT_TTL_MS,
  RAIL_COLLAPSED_KEY,
  buildExplorerSnapshot,
  restoreExplorerSnapshot,
  type ExplorerRestore,
} from "./explorerSnapshot";
import { DEFAULT_MEANING, meaningOf } from "./ranking";

export const LEDGER_LIMIT = 1000;
export const LIST_LIMIT = 200;

export interface ItemMenuState {
  x: number;
  y: number;
  item: FrameworkRecord;
}

/** Which of the item's values its next selection and detail leave alone. */
interface KeepRule {
  path: string;
  drafts: boolean;
  sections: boolean;
}

const messageOf = (failure: unknown): string => (failure instanceof Error ? failure.message : String(failure));

function readRailFlag(): boolean {
  return readStorage("localStorage", RAIL_COLLAPSED_KEY) === "1";
}

function writeRailFlag(collapsed: boolean): void {
  writeStorage("localStorage", RAIL_COLLAPSED_KEY, collapsed ? "1" : "0");
}

interface Restored {
  state: ExplorerRestore;
  meta: PageSnapshotMeta;
}

function readRestore(addressPath: string | null): Restored | null {
  const read = readPageSnapshot<unknown>(EXPLORER_SNAPSHOT_KEY, EXPLORER_SNAPSHOT_ROUTE);
  if (read.payload === null || !read.meta) return null;
  return { state: restoreExplorerSnapshot(read.payload, addressPath, Date.now()), meta: read.meta };
}

export function useExplorer() {
  const [searchParams, setSearchParams] = useSearchParams();
  const addressPath = searchParams.get("path") || null;

  // The snapshot is read once, before the first render, so the first list read already uses its filter.
  const [restored] = useState(() => readRestore(addressPath));
  const restoredState = restored?.state ?? null;

  const [activeFilter, setActiveFilter] = useState<ExplorerFilter>(restoredState?.activeFilter ?? ALL_FILTER);
  const [selected, setSelected] = useState<FrameworkRecord | null>(null);
  const [detail, setDetail] = useState<FrameworkDetail | null>(null);
  const [preview, setPreview] = useState<{ path: string; url: string } | null>(null);
  const [connections, setConnections] = useState<FrameworkRecord[]>([]);
  const [settings, setSettings] = useState<SettingsRecord | null>(null);
  const [ledger, setLedger] = useState<FrameworkRecord[]>([]);
  const [entities, setEntities] = useState<EntityRecord[]>([]);

  const [addOpen, setAddOpen] = useState(false);
  const [addKind, setAddKind] = useState<DimensionKind>("category");
  const [addName, setAddName] = useState("");
  const [addMessage, setAddMessage] = useState<string | null>(null);
  const [reviewBusy, setReviewBusy] = useState(false);
  const [railNote, setRailNote] = useState<string | null>(null);

  const [metadataDraft, setMetadataDraft] = useState<MetadataDraft>(
    restoredState?.drafts?.metadataDraft ?? EMPTY_METADATA_DRAFT,
  );
  const [meaningDraft, setMeaningDraft] = useState<MeaningRecord>(
    restoredState?.drafts?.meaningDraft ?? DEFAULT_MEANING,
  );
  const [entityDraft, setEntityDraft] = useState<EntityDraft>(
    restoredState?.drafts?.entityDraft ?? INITIAL_ENTITY_DRAFT,
  );
  const [editMessage, setEditMessage] = useState<string | null>(null);
  const [sectionOpen, setSectionOpen] = useState<SectionOpen>({ ...ALL_SECTIONS_OPEN, ...restoredState?.sectionOpen });
  const [dimensionsCollapsed, setDimensionsCollapsed] = useState<boolean>(() =>
    restoredState ? restoredState.dimensionsCollapsed : readRailFlag(),
  );
  const [menu, setMenu] = useState<ItemMenuState | null>(null);
  const [restoredMeta, setRestoredMeta] = useState<PageSnapshotMeta | null>(restored?.meta ?? null);

  const railRef = useRef<HTMLDivElement | null>(null);
  const detailRef = useRef<HTMLDivElement | null>(null);
  const selectedRef = useRef<FrameworkRecord | null>(null);
  selectedRef.current = selected;
  const selectionRun = useRef(0);
  // The restored item keeps its restored values through its first selection and detail.
  const restoreRule = useRef<KeepRule | null>(
    restoredState?.selectedPath
      ? { path: restoredState.selectedPath, drafts: restoredState.drafts !== null, sections: true }
      : null,
  );
  const detailRule = useRef<KeepRule | null>(null);
  // An entity created by a "Create and link" whose link failed, kept for the retry.
  const unlinkedEntity = useRef<{ draft: EntityDraft; entity: EntityRecord } | null>(null);
  const mounted = useRef(true);

  const filtered = useResource<FrameworkList>(
    () =>
      listFrameworks({
        limit: LIST_LIMIT,
        category: activeFilter.kind === "category" ? activeFilter.value : undefined,
        context: activeFilter.kind === "context" ? activeFilter.value : undefined,
      }),
    [activeFilter.kind, activeFilter.value],
  );
  const refetchFiltered = filtered.refetch;

  const reloadLedger = useCallback(async (): Promise<FrameworkRecord[]> => {
    const { items } = await listFrameworks({ limit: LEDGER_LIMIT });
    if (mounted.current) setLedger(items);
    return items;
  }, []);

  useEffect(() => {
    mounted.current = true;
    getSettings().then(
      (value) => mounted.current && setSettings(value),
      () => undefined,
    );
    reloadLedger().catch(() => undefined);
    listEntities().then(
      (value) => mounted.current && setEntities(value.entities ?? []),
      () => undefined,
    );
    return () => {
      mounted.current = false;
    };
  }, [reloadLedger]);

  /** Makes `next` the selected item; the drafts start from it unless a rule keeps them. */
  const applySelection = useCallback((next: FrameworkRecord | null, keep?: KeepRule) => {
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
  }, []);

  // The reads of a selection; answers for a selection that has changed since are dropped.
  useEffect(() => {
    const run = ++selectionRun.current;
    const current = () => mounted.current && run === selectionRun.current;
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
  }, [selected]);

  // A path that a filter has just cleared: the address may still show it for a render or two,
  // until the router takes the new address, and it must not select its item again meanwhile.
  const clearedAddress = useRef<string | null>(null);
  if (clearedAddress.current !== null && clearedAddress.current !== addressPath) clearedAddress.current = null;

  // Following the address: its path selects the item once a list holds it.
  const listedItems = filtered.data?.items;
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
  }, [addressPath, selected?.path, activeFilter.kind, listedItems, ledger, applySelection]);

  const selectItem = useCallback(
    (item: FrameworkRecord) => {
      applySelection(item);
      setMenu(null);
      setSearchParams({ path: item.path });
    },
    [applySelection, setSearchParams],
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
    [addressPath, applySelection, setSearchParams],
  );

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

  useEffect(() => {
    writeRailFlag(dimensionsCollapsed);
  }, [dimensionsCollapsed]);

  // The snapshot, written 450 ms after the last change of what it holds.
  const snapshotTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const snapshotInput = useRef({
    activeFilter,
    selected,
    addressPath,
    dimensionsCollapsed,
    sectionOpen,
    metadataDraft,
    meaningDraft,
    entityDraft,
    settings,
  });
  snapshotInput.current = {
    activeFilter,
    selected,
    addressPath,
    dimensionsCollapsed,
    sectionOpen,
    metadataDraft,
    meaningDraft,
    entityDraft,
    settings,
  };
  const query = searchParams.toString();
  const writeSnapshot = useCallback(() => {
    const input = snapshotInput.current;
    const payload = buildExplorerSnapshot({
      activeFilter: input.activeFilter,
      selectedPath: input.selected?.path ?? null,
      addressPath: input.addressPath,
      dimensionsCollapsed: input.dimensionsCollapsed,
      scrollTop: railRef.current?.scrollTop ?? 0,
      detailScrollTop: detailRef.current?.scrollTop ?? 0,
      sectionOpen: input.sectionOpen,
      metadataDraft: input.metadataDraft,
      meaningDraft: input.meaningDraft,
      entityDraft: input.entityDraft,
      now: Date.now(),
    });
    writePageSnapshot(
      EXPLORER_SNAPSHOT_KEY,
      EXPLORER_SNAPSHOT_ROUTE,
      EXPLORER_SNAPSHOT_TTL_MS,
      payload,
      input.settings?.frameworks_root,
    );
  }, []);
  useEffect(() => {
    snapshotTimer.current = setTimeout(writeSnapshot, EXPLORER_SNAPSHOT_SAVE_DELAY_MS);
    return () => {
      if (snapshotTimer.current) clearTimeout(snapshotTimer.current);
      snapshotTimer.current = null;
    };
  }, [
    activeFilter,
    dimensionsCollapsed,
    metadataDraft,
    meaningDraft,
    entityDraft,
    query,
    sectionOpen,
    selected?.path,
    settings?.frameworks_root,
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

  // --- Rail actions ------------------------------------------------------------------------------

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
  }, [settings, addKind, addName, reloadLedger, refetchFiltered]);

  const refreshClassification = useCallback(async () => {
    setReviewBusy(true);
    setRailNote(null);
    try {
      const result = await reviewOntology("explorer");
      const [freshSettings] = await Promise.all([getSettings(), reloadLedger()]);
      if (mounted.current) setSettings(freshSettings);
      setRailNote(reviewNote(result));
      void refetchFiltered();
      const current = selectedRef.current;
      if (current) {
        const fresh = (await reloadLedger()).find((item) => item.path === current.path);
        if (fresh && selectedRef.current?.path === current.path) applySelection(fresh);
      }
    } catch (failure) {
      if (mounted.current) setRailNote(messageOf(failure));
    } finally {
      if (mounted.current) setReviewBusy(false);
    }
  }, [reloadLedger, refetchFiltered, applySelection]);

  // --- Corrections -------------------------------------------------------------------------------

  const save = useCallback(async () => {
    const item = selectedRef.current;
    if (!item) return;
    setEditMessage(null);
    try {
      const result = await updateFrameworkMetadata(metadataUpdateBody(item, metadataDraft, meaningDraft));
      applySelection(result.item);
      setEditMessage(updatedMessage(result.changed_fields));
      void refetchFiltered();
      reloadLedger().catch(() => undefined);
    } catch (failure) {
      setEditMessage(messageOf(failure));
    }
  }, [metadataDraft, meaningDraft, applySelection, refetchFiltered, reloadLedger]);

  const createAndLink = useCallback(async () => {
    const item = selectedRef.current;
    if (!item || entityDraft.name.trim() === "") return;
    setEditMessage(null);
    const draft = entityDraft;
    try {
      let entity =
        unlinkedEntity.current && sameEntityDraft(unlinkedEntity.current.draft, draft)
          ? unlinkedEntity.current.entity
          : null;
      if (!entity) {
        const created = (await createEntity(createEntityBody(draft))).entity;
        entity = created;
        unlinkedEntity.current = { draft, entity: created };
        setEntities((list) => withEntityInFront(list, created));
      }
      const linked = (await linkEntity(linkEntityBody(entity.entity_id, item.path, draft))).item;
      unlinkedEntity.current = null;
      // The drafts stay as typed; only the links come from the answer.
      setDetail((shown) => (shown && shown.path === linked.path ? { ...shown, ...linked } : shown));
      setMeaningDraft((typed) => ({ ...typed, linked_entities: meaningOf(linked).linked_entities }));
      applySelection(linked, { path: linked.path, drafts: true, sections: true });
      setEntityDraft({ ...INITIAL_ENTITY_DRAFT });
      setEditMessage(`Linked entity ${entity.name}.`);
    } catch (failure) {
      setEditMessage(messageOf(failure));
    }
  }, [entityDraft, applySelection]);

  // --- Item menu ---------------------------------------------------------------------------------

  const openMenu = useCallback((item: FrameworkRecord, x: number, y: number) => {
    setMenu({ item, x, y });
  }, []);
  const closeMenu = useCallback(() => setMenu(null), []);

  const toggleSection = useCallback((section: keyof SectionOpen) => {
    setSectionOpen((open) => ({ ...open, [section]: !open[section] }));
  }, []);

  return {
    activeFilter,
    selected,
    detail,
    previewUrl: preview && selected && preview.path === selected.path ? preview.url : null,
    connections,
    settings,
    ledger,
    entities,
    filtered,
    addOpen,
    setAddOpen,
    addKind,
    setAddKind,
    addName,
    setAddName,
    addMessage,
    reviewBusy,
    railNote,
    metadataDraft,
    setMetadataDraft,
    meaningDraft,
    setMeaningDraft,
    entityDraft,
    setEntityDraft,
    editMessage,
    sectionOpen,
    toggleSection,
    dimensionsCollapsed,
    setDimensionsCollapsed,
    menu,
    openMenu,
    closeMenu,
    restoredMeta,
    refreshFromBanner,
    clearFromBanner,
    railRef,
    detailRef,
    selectItem,
    chooseFilter,
    addDimension: addDimensionNow,
    refreshClassification,
    save,
    createAndLink,
  };
}

export type ExplorerState = ReturnType<typeof useExplorer>;
