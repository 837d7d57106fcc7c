// How the entries of one folder listing are ordered: seven sort keys, folders kept before files
// or mixed in, and the locale's natural text order.
import { parseIsoDate, type FileEntry } from "../api";

export const FILE_SORT_KEYS = [
  { key: "name", label: "Name" },
  { key: "kind", label: "Kind" },
  { key: "extension", label: "File type" },
  { key: "size", label: "Size" },
  { key: "created_at", label: "Date created" },
  { key: "modified_at", label: "Date modified" },
  { key: "date_archived", label: "Date archived" },
] as const;

export type FileSortKey = (typeof FILE_SORT_KEYS)[number]["key"];
export type SortDirection = "asc" | "desc";
export type GroupMode = "kind" | "mixed";

export function isFileSortKey(value: unknown): value is FileSortKey {
  return FILE_SORT_KEYS.some((entry) => entry.key === value);
}

/** Case and accents ignored, digit runs compared as numbers. */
const collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });

export function compareTexts(a: string, b: string): number {
  return collator.compare(a, b);
}

const KIND_RANKS: Record<string, number> = { drive: 0, folder: 1, file: 2 };

export function kindRank(kind: string): number {
  return KIND_RANKS[kind] ?? 9;
}

function timeOf(text: string | null | undefined): number {
  if (typeof text !== "string" || text === "") return 0;
  return parseIsoDate(text) ?? 0;
}

function firstNonEmpty(...texts: (string | null | undefined)[]): string {
  for (const text of texts) if (typeof text === "string" && text !== "") return text;
  return "";
}

/** The value an entry is compared by under a key; an unknown key compares `modified_at`. */
export function sortValue(entry: FileEntry, key: string): string | number {
  switch (key) {
    case "name":
      return entry.name.toLowerCase();
    case "kind":
      return entry.kind;
    case "extension":
      return firstNonEmpty(entry.extension, entry.mime_type, entry.kind).toLowerCase();
    case "size":
      return typeof entry.size === "number" ? entry.size : 0;
    case "created_at":
      return timeOf(entry.created_at);
    case "date_archived":
      // The first non-empty text decides, even when it is no date.
      return timeOf(firstNonEmpty(entry.imported_at, entry.date_archived, entry.modified_at));
    default:
      return timeOf(entry.modified_at);
  }
}

function compareValues(a: string | number, b: string | number): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return compareTexts(String(a), String(b));
}

/** A new list in the chosen order; equal entries keep the listing's order. */
export function sortEntries(
  entries: readonly FileEntry[],
  key: string,
  direction: string,
  groupMode: string,
): FileEntry[] {
  const grouped = groupMode === "kind" || key === "kind";
  const sign = direction === "asc" ? 1 : -1;
  return [...entries].sort((a, b) => {
    if (grouped) {
      const rank = kindRank(a.kind) - kindRank(b.kind);
      if (rank !== 0) return rank;
    }
    const order = compareValues(sortValue(a, key), sortValue(b, key));
    if (order !== 0) return sign * order;
    return compareTexts(a.name, b.name);
  });
}
