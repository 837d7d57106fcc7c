// What the Search page keeps between visits: its query and category filter, for 20 minutes.
import { clearPageSnapshot, readPageSnapshot, writePageSnapshot, type PageSnapshotMeta } from "../frame";

export const SEARCH_SNAPSHOT_KEY = "velmora.page_snapshot.v1.search";
export const SEARCH_SNAPSHOT_ROUTE = "search";
export const SEARCH_SNAPSHOT_LIFETIME_MS = 20 * 60_000;
export const SEARCH_SNAPSHOT_DELAY_MS = 350;

export interface SearchSnapshotPayload {
  query: string;
  category: string | null;
}

export interface RestoredSearch {
  payload: SearchSnapshotPayload;
  meta: PageSnapshotMeta;
}

/** The payload as stored, or null for anything that is not one (a hand-edited or older record). */
export function searchPayloadOf(value: unknown): SearchSnapshotPayload | null {
  if (typeof value !== "object" || value === null) return null;
  const { query, category } = value as Record<string, unknown>;
  if (typeof query !== "string") return null;
  if (category !== null && category !== undefined && typeof category !== "string") return null;
  return { query, category: category ? category : null };
}

export function readSearchSnapshot(): RestoredSearch | null {
  const read = readPageSnapshot(SEARCH_SNAPSHOT_KEY, SEARCH_SNAPSHOT_ROUTE);
  const payload = searchPayloadOf(read.payload);
  return payload && read.meta ? { payload, meta: read.meta } : null;
}

export function writeSearchSnapshot(payload: SearchSnapshotPayload): void {
  writePageSnapshot(SEARCH_SNAPSHOT_KEY, SEARCH_SNAPSHOT_ROUTE, SEARCH_SNAPSHOT_LIFETIME_MS, payload);
}

export function clearSearchSnapshot(): void {
  clearPageSnapshot(SEARCH_SNAPSHOT_KEY);
}
