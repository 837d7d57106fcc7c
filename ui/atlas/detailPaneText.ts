// The detail pane's texts, worked out from the shown item and its detail.
import type { FrameworkDetail, FrameworkRecord, LinkedEntity, LineageStep, RelatedItem } from "../api";
import { numberMember, objectMember, textMember } from "./recordFields";

/** A meaning value as a label: every "_" as a blank; "unknown" when missing or empty. */
export function formatMeaningLabel(value: string | null | undefined): string {
  return typeof value === "string" && value !== "" ? value.replaceAll("_", " ") : "unknown";
}

export const capitalizeWords = (text: string): string =>
  text.replace(/(^|\s)(\S)/g, (_, gap, c: string) => gap + c.toUpperCase());

/** A full item record, or a related-item entry handed back by the pane. */
export type PaneItem = FrameworkRecord | RelatedItem;

export function significanceText(item: PaneItem): string {
  const meaning = objectMember(item, "meaning");
  return capitalizeWords(
    textMember(meaning, "significance_state") || textMember(item, "significance_state") || "unknown",
  );
}

export function scoreText(item: PaneItem): string {
  const score = numberMember(item, "significance_score");
  return score === undefined || score === 0 ? "not set" : score.toFixed(2);
}

export const meaningFact = (item: PaneItem, key: string): string =>
  capitalizeWords(formatMeaningLabel(textMember(objectMember(item, "meaning"), key)));

export const intensityText = (item: PaneItem): string =>
  `${numberMember(objectMember(item, "meaning"), "emotional_intensity") ?? 0}/10`;

export function noteText(item: PaneItem): string {
  return textMember(objectMember(item, "meaning"), "user_notes") || textMember(item, "significance_reason") || "";
}

const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** The top-level list when present (even empty), else the meaning's, else none. */
export function linkedEntities(item: PaneItem): LinkedEntity[] {
  const own = (item as Partial<FrameworkRecord>).linked_entities;
  if (Array.isArray(own)) return own as LinkedEntity[];
  return listOf<LinkedEntity>(objectMember(item, "meaning")?.linked_entities).filter(
    (entity) => entity !== null && typeof entity === "object",
  );
}

/** Contexts, tags and key concepts joined, when tags or concepts hold any; the first 28. */
export function conceptChips(item: PaneItem): string[] {
  const fields = item as Partial<FrameworkRecord>;
  const tags = listOf<unknown>(fields.tags);
  const concepts = listOf<unknown>(fields.key_concepts);
  if (tags.length === 0 && concepts.length === 0) return [];
  return [...listOf<unknown>(fields.contexts), ...tags, ...concepts]
    .filter((chip): chip is string => typeof chip === "string")
    .slice(0, 28);
}

export interface ProvenanceTerm {
  term: string;
  value: string;
  mono?: boolean;
}

export function provenanceTerms(detail: FrameworkDetail): ProvenanceTerm[] | null {
  const provenance = objectMember(detail, "source_provenance");
  if (!provenance) return null;
  return [
    { term: "Import mode", value: textMember(provenance, "ingest_mode") || "unknown" },
    {
      term: "Imported",
      value: textMember(provenance, "imported_at") || textMember(provenance, "import_requested_at") || "-",
    },
    { term: "Original preserved", value: provenance.original_preserved === true ? "yes" : "not recorded" },
    {
      term: "SHA-256",
      value: textMember(provenance, "original_sha256") || textMember(provenance, "payload_sha256") || "-",
      mono: true,
    },
  ];
}

export function lineageSteps(detail: FrameworkDetail | null): { stage: string; detail: string }[] {
  const steps = listOf<LineageStep>(objectMember(detail, "source_provenance")?.transformation_lineage);
  return steps.map((step, index) => ({
    stage: (textMember(step, "stage") || `stage ${index + 1}`).toUpperCase(),
    detail: textMember(step, "detail") || "No detail recorded.",
  }));
}

export const sourcePath = (detail: FrameworkDetail | null): string =>
  textMember(objectMember(detail, "source_provenance"), "original_path") ?? "";

export const workingCopyPath = (detail: FrameworkDetail | null): string => textMember(detail, "copy_path") ?? "";

export function relatedItems(detail: FrameworkDetail | null): RelatedItem[] {
  return listOf<RelatedItem>(detail?.related_items)
    .filter((entry) => typeof textMember(entry, "path") === "string")
    .slice(0, 8);
}
