// The Dashboard's computations over the server's status and item lists. All pure.
import { timelineAnchor, type DuplicateScanResult, type FrameworkRecord, type OntologyReviewResult } from "../api";

export interface CountPair {
  key: string;
  count: number;
}

export interface LabelledCount {
  label: string;
  count: number;
}

export const DAY_MS = 86_400_000;
export const TOP_COUNT_LIMIT = 7;
export const RECENT_LIMIT = 6;
export const SALIENT_LIMIT = 5;
export const AGE_BUCKET_LABELS = ["7 days", "30 days", "90 days", "Older", "Unknown"] as const;
export const MEANING_SIGNAL_LABELS = ["lifetime", "durable", "temporary", "unknown"] as const;

const STATE_WEIGHTS: Readonly<Record<string, number>> = { lifetime: 5, durable: 3, temporary: 1 };
const CONFIRMED_BONUS = 2;

/** The first value that is a non-empty text; the next one stands in for an absent or empty one. */
export function firstPresent(...values: unknown[]): string | undefined {
  for (const value of values) if (typeof value === "string" && value !== "") return value;
  return undefined;
}

export const domainKey = (item: FrameworkRecord) => firstPresent(item.domain, item.storage_context);
export const formKey = (item: FrameworkRecord) => firstPresent(item.document_form, item.mime_type);
export const significanceKey = (item: FrameworkRecord) =>
  firstPresent(item.meaning?.significance_state, item.significance_state);

/** The item's significance state, "unknown" when it has none. */
export function significanceStateOf(item: FrameworkRecord): string {
  return significanceKey(item) ?? "unknown";
}

/** Counts the items per key, largest first, ties in first-met order; the first seven. */
export function topCounts(
  items: readonly FrameworkRecord[],
  keyOf: (item: FrameworkRecord) => string | undefined,
): CountPair[] {
  const counts = new Map<string, number>();
  for (const item of items) {
    const key = keyOf(item)?.trim() || "unknown";
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return [...counts]
    .map(([key, count]) => ({ key, count }))
    .sort((a, b) => b.count - a.count)
    .slice(0, TOP_COUNT_LIMIT);
}

/** Which age window an anchor falls in, seen from `now`. */
export function ageBucketOf(anchor: number, now: number): (typeof AGE_BUCKET_LABELS)[number] {
  if (anchor === 0) return "Unknown";
  const days = Math.max(0, (now - anchor) / DAY_MS);
  if (days <= 7) return "7 days";
  if (days <= 30) return "30 days";
  if (days <= 90) return "90 days";
  return "Older";
}

/** The five age windows of the items' timeline anchors, empty ones included. */
export function ageBuckets(items: readonly FrameworkRecord[], now: number): LabelledCount[] {
  const counts = new Map<string, number>(AGE_BUCKET_LABELS.map((label) => [label, 0]));
  for (const item of items) {
    const label = ageBucketOf(timelineAnchor(item), now);
    counts.set(label, (counts.get(label) ?? 0) + 1);
  }
  return AGE_BUCKET_LABELS.map((label) => ({ label, count: counts.get(label) ?? 0 }));
}

/** The meaning signal: the four known states from the top significance counts; "unknown" always stays. */
export function significanceCounts(pairs: readonly CountPair[]): LabelledCount[] {
  return MEANING_SIGNAL_LABELS.map((label) => ({
    label,
    count: pairs.find((pair) => pair.key === label)?.count ?? 0,
  })).filter(({ label, count }) => count > 0 || label === "unknown");
}

/** Score, plus the state's weight, plus a bonus for meaning the user confirmed. */
export function dashboardSalience(item: FrameworkRecord): number {
  const score =
    typeof item.significance_score === "number" && Number.isFinite(item.significance_score)
      ? item.significance_score
      : 0;
  const weight = STATE_WEIGHTS[significanceStateOf(item)] ?? 0;
  return score + weight + (item.meaning?.user_confirmed === true ? CONFIRMED_BONUS : 0);
}

/** Orders by a number, highest first; equal numbers keep the list's order. */
function highestFirst<T>(items: readonly T[], measure: (item: T) => number, limit: number): T[] {
  return items
    .map((item, index) => ({ item, index, value: measure(item) }))
    .sort((a, b) => b.value - a.value || a.index - b.index)
    .slice(0, limit)
    .map(({ item }) => item);
}

/** The latest items by timeline anchor, the first six. */
export function recentlyIndexed(items: readonly FrameworkRecord[]): FrameworkRecord[] {
  return highestFirst(items, timelineAnchor, RECENT_LIMIT);
}

/** The most salient items, the first five. */
export function salientItems(items: readonly FrameworkRecord[]): FrameworkRecord[] {
  return highestFirst(items, dashboardSalience, SALIENT_LIMIT);
}

/** A count map's entries as pairs, largest first, ties in the map's order. Non-numbers count 0. */
export function countEntries(counts: Readonly<Record<string, unknown>> | null | undefined): CountPair[] {
  if (!counts || typeof counts !== "object") return [];
  return Object.entries(counts)
    .map(([key, value]) => ({ key, count: typeof value === "number" && Number.isFinite(value) ? value : 0 }))
    .sort((a, b) => b.count - a.count);
}

/** The media kind with the most items; the one listed first among equals; none for an empty map. */
export function topMedia(counts: Readonly<Record<string, unknown>> | null | undefined): CountPair | null {
  return countEntries(counts)[0] ?? null;
}

/** The library root's folder name: its last non-empty piece between "/" and "\"; "-" when none. */
export function libraryRootName(root: string | null | undefined): string {
  if (typeof root !== "string") return "-";
  const pieces = root.split(/[/\\]/).filter((piece) => piece !== "");
  return pieces[pieces.length - 1] ?? "-";
}

/** A share of the whole as a bar width in percent, with a floor and never past the end. */
export function barPercent(count: number, whole: number, floor = 0): number {
  const share = whole > 0 ? (count / whole) * 100 : 0;
  return Math.min(100, Math.max(floor, share));
}

export function reviewMessage(result: OntologyReviewResult): string {
  const meaning = typeof result.meaning_changed === "number" ? result.meaning_changed : 0;
  return `Ontology reviewed ${result.reviewed} item(s); updated ${result.changed}; inferred meaning on ${meaning}.`;
}

export function scanMessage(result: DuplicateScanResult): string {
  return result.duplicate_count > 0
    ? `Duplicate scan found ${result.duplicate_count} duplicate group(s). Intake will ask before creating another matching working copy.`
    : "Duplicate scan found no matching content hashes.";
}

/** The result strip's text: the messages that are set, review first, one blank between. */
export function resultStripText(review: string | null, scan: string | null): string {
  return [review, scan].filter((message): message is string => Boolean(message)).join(" ");
}

/** Stored vocabulary with each "_" shown as a blank. */
export function spaced(text: string): string {
  return text.replaceAll("_", " ");
}
