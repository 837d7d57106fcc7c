// The correction drafts of the item view and the requests made from them.
import type {
  CreateEntityBody,
  EntityRecord,
  FrameworkDetail,
  FrameworkRecord,
  LinkEntityBody,
  MeaningRecord,
  MetadataUpdateBody,
} from "../api";
import { meaningOf } from "./ranking";

export interface MetadataDraft {
  category: string;
  document_form: string;
  storage_context: string;
  /** Comma-separated. */
  tags: string;
}

export interface EntityDraft {
  name: string;
  entity_type: string;
  aliases: string;
  domains: string;
  link_type: string;
}

export interface SectionOpen {
  classification: boolean;
  meaning: boolean;
  entity: boolean;
}

export const EMPTY_METADATA_DRAFT: Readonly<MetadataDraft> = Object.freeze({
  category: "",
  document_form: "",
  storage_context: "",
  tags: "",
});

export const DEFAULT_LINK_TYPE = "references";

export const INITIAL_ENTITY_DRAFT: Readonly<EntityDraft> = Object.freeze({
  name: "",
  entity_type: "unknown",
  aliases: "",
  domains: "",
  link_type: DEFAULT_LINK_TYPE,
});

export const ALL_SECTIONS_OPEN: Readonly<SectionOpen> = Object.freeze({
  classification: true,
  meaning: true,
  entity: true,
});

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

export function metadataDraftOf(item: FrameworkRecord): MetadataDraft {
  return {
    category: textOf(item.category),
    document_form: textOf(item.document_form),
    storage_context: textOf(item.storage_context),
    tags: Array.isArray(item.tags) ? item.tags.join(", ") : "",
  };
}

/** A comma-separated text as a list: entries trimmed, empty ones dropped. */
export function splitList(text: string): string[] {
  return text
    .split(",")
    .map((entry) => entry.trim())
    .filter((entry) => entry !== "");
}

/** A section opens by itself where the item still needs the user. */
export function sectionOpenFor(detail: FrameworkDetail): SectionOpen {
  const meaning = meaningOf(detail);
  return {
    classification: !detail.category || !detail.document_form || !detail.storage_context,
    meaning: meaning.user_confirmed !== true,
    entity: (meaning.linked_entities ?? []).length === 0,
  };
}

/**
 * The metadata update for the selected item. The links are the item's own: the server replaces
 * them with what it receives, and the draft's copy may be older than the last link.
 */
export function metadataUpdateBody(
  item: FrameworkRecord,
  draft: MetadataDraft,
  meaning: MeaningRecord,
): MetadataUpdateBody {
  return {
    path: item.path,
    category: draft.category,
    document_form: draft.document_form,
    storage_context: draft.storage_context,
    tags: splitList(draft.tags),
    meaning: { ...meaning, linked_entities: meaningOf(item).linked_entities },
  };
}

export function updatedMessage(changedFields: readonly string[] | null | undefined): string {
  const fields = changedFields && changedFields.length > 0 ? changedFields.join(", ") : "metadata";
  return `Updated ${fields}.`;
}

export function createEntityBody(draft: EntityDraft): CreateEntityBody {
  return {
    name: draft.name.trim(),
    entity_type: draft.entity_type,
    aliases: splitList(draft.aliases),
    domains: splitList(draft.domains),
    canonical_status: "unknown",
  };
}

export function linkEntityBody(entityId: string, path: string, draft: EntityDraft): LinkEntityBody {
  return { entity_id: entityId, path, link_type: draft.link_type === "" ? DEFAULT_LINK_TYPE : draft.link_type };
}

/** The entity list with the entity in front and no older entry of the same id. */
export function withEntityInFront(entities: readonly EntityRecord[], entity: EntityRecord): EntityRecord[] {
  return [entity, ...entities.filter((known) => known.entity_id !== entity.entity_id)];
}

/** Whether two drafts would create the same entity (the link type aside). */
export function sameEntityDraft(a: EntityDraft, b: EntityDraft): boolean {
  return JSON.stringify(createEntityBody(a)) === JSON.stringify(createEntityBody(b));
}

export function entityLedgerLine(count: number): string {
  return `Local entity ledger: ${count} known entit${count === 1 ? "y" : "ies"}.`;
}

/** A vocabulary value as a label: "_" as a space. */
export function spaced(value: string | null | undefined): string {
  return (value ?? "").replaceAll("_", " ");
}
