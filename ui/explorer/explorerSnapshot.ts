// The Explorer's page snapshot: what it saves of the page, and what a restore may bring back.
import type { MeaningRecord } from "../api";
import { ALL_FILTER, type ExplorerFilter } from "./dimensions";
import type { EntityDraft, MetadataDraft, SectionOpen } from "./corrections";

export const EXPLORER_SNAPSHOT_KEY = "velmora.page_snapshot.v1.explorer";
export const EXPLORER_SNAPSHOT_ROUTE = "explorer";
export const EXPLORER_SNAPSHOT_TTL_MS = 2_700_000;
export const EXPLORER_DRAFT_TTL_MS = 300_000;
export const EXPLORER_SNAPSHOT_SAVE_DELAY_MS = 450;
export const RAIL_COLLAPSED_KEY = "velmora.explorer.dimensions_collapsed";

export interface ExplorerDrafts {
  metadataDraft: MetadataDraft;
  meaningDraft: MeaningRecord;
  entityDraft: EntityDraft;
}

export interface ExplorerSnapshotPayload {
  activeFilter: ExplorerFilter;
  selectedPath?: string;
  dimensionsCollapsed: boolean;
  scrollTop: number;
  detailScrollTop: number;
  sectionOpen: SectionOpen;
  draft?: { artifactPath: string; savedAt: number } & ExplorerDrafts;
}

export interface ExplorerSnapshotInput extends ExplorerDrafts {
  activeFilter: ExplorerFilter;
  selectedPath: string | null;
  addressPath: string | null;
  dimensionsCollapsed: boolean;
  scrollTop: number;
  detailScrollTop: number;
  sectionOpen: SectionOpen;
  now: number;
}

export function buildExplorerSnapshot(input: ExplorerSnapshotInput): ExplorerSnapshotPayload {
  const selectedPath = input.selectedPath || input.addressPath || undefined;
  return {
    activeFilter: input.activeFilter,
    ...(selectedPath ? { selectedPath } : {}),
    dimensionsCollapsed: input.dimensionsCollapsed,
    scrollTop: input.scrollTop,
    detailScrollTop: input.detailScrollTop,
    sectionOpen: input.sectionOpen,
    ...(selectedPath
      ? {
          draft: {
            artifactPath: selectedPath,
            savedAt: input.now,
            metadataDraft: input.metadataDraft,
            meaningDraft: input.meaningDraft,
            entityDraft: input.entityDraft,
          },
        }
      : {}),
  };
}

export interface ExplorerRestore {
  activeFilter: ExplorerFilter;
  dimensionsCollapsed: boolean;
  sectionOpen: Partial<SectionOpen>;
  /** The path to write into the address, when the address names none. */
  addressPath: string | null;
  /** The item the restore is about; its first selection and detail keep the restored values. */
  selectedPath: string | null;
  drafts: ExplorerDrafts | null;
  scrollTop: number;
  detailScrollTop: number;
}

type Members = Record<string, unknown>;
const isObject = (value: unknown): value is Members =>
  value !== null && typeof value === "object" && !Array.isArray(value);
const numberOr = (value: unknown, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;
const FILTER_KINDS = new Set(["all", "category", "context"]);

function filterOf(value: unknown): ExplorerFilter {
  if (
    isObject(value) &&
    typeof value.kind === "string" &&
    FILTER_KINDS.has(value.kind) &&
    typeof value.value === "string"
  ) {
    return { kind: value.kind as ExplorerFilter["kind"], value: value.value };
  }
  return { ...ALL_FILTER };
}

function sectionFlags(value: unknown): Partial<SectionOpen> {
  if (!isObject(value)) return {};
  const flags: Partial<SectionOpen> = {};
  for (const key of ["classification", "meaning", "entity"] as const) {
    if (typeof value[key] === "boolean") flags[key] = value[key];
  }
  return flags;
}

const stringFields = <T extends string>(value: unknown, keys: readonly T[]): Record<T, string> | null => {
  if (!isObject(value)) return null;
  const out = {} as Record<T, string>;
  for (const key of keys) {
    if (typeof value[key] !== "string") return null;
    out[key] = value[key];
  }
  return out;
};

function draftsOf(draft: Members): ExplorerDrafts | null {
  const metadataDraft = stringFields(draft.metadataDraft, [
    "category",
    "document_form",
    "storage_context",
    "tags",
  ] as const);
  const entityDraft = stringFields(draft.entityDraft, [
    "name",
    "entity_type",
    "aliases",
    "domains",
    "link_type",
  ] as const);
  if (!metadataDraft || !entityDraft || !isObject(draft.meaningDraft)) return null;
  return { metadataDraft, entityDraft, meaningDraft: draft.meaningDraft as MeaningRecord };
}

/**
 * What a stored payload brings back. The address wins over the saved selection, and the drafts
 * count only for the saved selection and while they are under five minutes old.
 */
export function restoreExplorerSnapshot(payload: unknown, addressPath: string | null, now: number): ExplorerRestore {
  const saved: Members = isObject(payload) ? payload : {};
  const savedPath = typeof saved.selectedPath === "string" && saved.selectedPath !== "" ? saved.selectedPath : null;
  const selectedPath = addressPath || savedPath;
  let drafts: ExplorerDrafts | null = null;
  if (savedPath && selectedPath === savedPath && isObject(saved.draft)) {
    const draft = saved.draft;
    const age = now - numberOr(draft.savedAt, -Infinity);
    if (draft.artifactPath === savedPath && age >= 0 && age < EXPLORER_DRAFT_TTL_MS) drafts = draftsOf(draft);
  }
  return {
    activeFilter: filterOf(saved.activeFilter),
    dimensionsCollapsed: saved.dimensionsCollapsed === true,
    sectionOpen: sectionFlags(saved.sectionOpen),
    addressPath: addressPath ? null : savedPath,
    selectedPath: savedPath && selectedPath === savedPath ? savedPath : null,
    drafts,
    scrollTop: numberOr(saved.scrollTop, 0),
    detailScrollTop: numberOr(saved.detailScrollTop, 0),
  };
}
