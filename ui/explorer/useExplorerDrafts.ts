// The Explorer's correction drafts of the selected item, the sections they are edited in, and the
// two corrections that go to the server: the metadata save and "Create and link".
import { useCallback, useRef, useState } from "react";
import {
  createEntity,
  linkEntity,
  messageOf,
  updateFrameworkMetadata,
  type EntityRecord,
  type MeaningRecord,
} from "../api";
import {
  ALL_SECTIONS_OPEN,
  EMPTY_METADATA_DRAFT,
  INITIAL_ENTITY_DRAFT,
  createEntityBody,
  linkEntityBody,
  metadataUpdateBody,
  sameEntityDraft,
  updatedMessage,
  withEntityInFront,
  type EntityDraft,
  type MetadataDraft,
  type SectionOpen,
} from "./corrections";
import type { ExplorerRestore } from "./explorerSnapshot";
import { DEFAULT_MEANING, meaningOf } from "./ranking";
import type { ExplorerReads } from "./useExplorerReads";
import type { ExplorerSelection } from "./useExplorerSelection";

export function useExplorerDrafts(restoredState: ExplorerRestore | null) {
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

  const toggleSection = useCallback((section: keyof SectionOpen) => {
    setSectionOpen((open) => ({ ...open, [section]: !open[section] }));
  }, []);

  return {
    metadataDraft,
    setMetadataDraft,
    meaningDraft,
    setMeaningDraft,
    entityDraft,
    setEntityDraft,
    editMessage,
    setEditMessage,
    sectionOpen,
    setSectionOpen,
    toggleSection,
  };
}

export type ExplorerDrafts = ReturnType<typeof useExplorerDrafts>;

export function useCorrectionActions(
  drafts: ExplorerDrafts,
  selection: ExplorerSelection,
  reads: Pick<ExplorerReads, "reloadLedger" | "setEntities"> & { refetchFiltered: () => Promise<void> },
) {
  const { metadataDraft, meaningDraft, entityDraft, setEditMessage, setMeaningDraft, setEntityDraft } = drafts;
  const { selectedRef, applySelection, setDetail } = selection;
  const { reloadLedger, setEntities, refetchFiltered } = reads;
  // An entity created by a "Create and link" whose link failed, kept for the retry.
  const unlinkedEntity = useRef<{ draft: EntityDraft; entity: EntityRecord } | null>(null);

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
  }, [selectedRef, metadataDraft, meaningDraft, setEditMessage, applySelection, refetchFiltered, reloadLedger]);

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
  }, [
    selectedRef,
    entityDraft,
    setEditMessage,
    setEntities,
    setDetail,
    setMeaningDraft,
    applySelection,
    setEntityDraft,
  ]);

  return { save, createAndLink };
}
