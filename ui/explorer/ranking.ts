// How the Explorer places and orders archive items: dimension slugs, the context rule, the merged
// meaning view, salience and the list orders. Pure functions; the clock comes in as `now`.
import { timelineAnchorSource, type FrameworkRecord, type LinkedEntity, type MeaningRecord } from "../api";

export const DEFAULT_MEANING: Readonly<MeaningRecord> = Object.freeze({
  significance_state: "unknown",
  emotional_valence: "unknown",
  emotional_intensity: 0,
  functional_role: "unknown",
  relevance_horizon: "unknown",
  user_notes: "",
  user_confirmed: false,
  linked_entities: [],
});

/** A context name holding one of these words matches only when every one of its words is present. */
export const GENERIC_CONTEXT_WORDS: ReadonlySet<string> = new Set([
  "archive",
  "archives",
  "document",
  "documents",
  "file",
  "files",
  "filing",
  "filings",
  "legal",
  "record",
  "records",
]);

/** Scores closer than this count as equal. */
export const SALIENCE_TIE = 0.05;
export const STACK_SIZE = 9;
export const TIMELINE_SIZE = 10;

const DAY_MS = 86_400_000;
const CONTEXT_MATCH_SHARE = 0.8;

export function dimensionSlug(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

export function dimensionLabel(slug: string): string {
  return slug.replaceAll("-", " ");
}

function slugWords(slug: string): string[] {
  return slug.split("-").filter((word) => word !== "");
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.map(text) : []);

/**
 * The slugs of an item's context-bearing values and the words they hold, worked out once per
 * item. Each is one text with every entry between line feeds, which a slug never holds.
 */
export interface ContextProfile {
  slugs: string;
  words: string;
}

class ProfileBuilder {
  slugs = "\n";
  words = "\n";

  /** Plain ASCII text is read in one pass; other text takes the general rule, as lower-casing may change it. */
  add(value: unknown): void {
    if (typeof value !== "string") {
      this.slugs += "\n";
      return;
    }
    const lower = value.toLowerCase();
    let slug = "";
    let start = -1;
    for (let index = 0; index <= lower.length; index += 1) {
      const code = index < lower.length ? lower.charCodeAt(index) : 32;
      if (code > 127) return this.addWords(slugWords(dimensionSlug(value)));
      if ((code >= 97 && code <= 122) || (code >= 48 && code <= 57)) {
        if (start < 0) start = index;
      } else if (start >= 0) {
        const word = lower.slice(start, index);
        slug = slug === "" ? word : `${slug}-${word}`;
        this.words += `${word}\n`;
        start = -1;
      }
    }
    this.slugs += `${slug}\n`;
  }

  private addWords(words: string[]): void {
    this.slugs += `${words.join("-")}\n`;
    for (const word of words) this.words += `${word}\n`;
  }
}

export function contextProfile(item: FrameworkRecord): ContextProfile {
  const builder = new ProfileBuilder();
  builder.add(item.category);
  builder.add(item.storage_context);
  builder.add(item.storage_folder);
  builder.add(item.document_form);
  for (const list of [item.contexts, item.tags, item.key_concepts]) {
    if (Array.isArray(list)) for (const value of list) builder.add(value);
  }
  return { slugs: builder.slugs, words: builder.words };
}

/** A context name prepared for matching many items. */
export function contextTest(context: string): (profile: ContextProfile) => boolean {
  const target = dimensionSlug(context);
  const targetWords = slugWords(target);
  if (target === "" || targetWords.length === 0) return () => false;
  const strict = targetWords.some((word) => GENERIC_CONTEXT_WORDS.has(word));
  const wholeTarget = `\n${target}\n`;
  const wholeWords = targetWords.map((word) => `\n${word}\n`);
  return (profile) => {
    if (profile.slugs.includes(wholeTarget)) return true;
    let present = 0;
    for (const word of wholeWords) if (profile.words.includes(word)) present += 1;
    return strict ? present === targetWords.length : present / targetWords.length >= CONTEXT_MATCH_SHARE;
  };
}

export function contextMatches(item: FrameworkRecord, context: string): boolean {
  return contextTest(context)(contextProfile(item));
}

const nonEmpty = (value: unknown): value is string => typeof value === "string" && value !== "";
const present = <T>(value: T | null | undefined): value is T => value !== null && value !== undefined;

/** The item's meaning as the page shows and edits it, every field filled. */
export function meaningOf(item: FrameworkRecord | null | undefined): MeaningRecord {
  const meaning: MeaningRecord = item?.meaning && typeof item.meaning === "object" ? item.meaning : {};
  const merged: MeaningRecord = { ...DEFAULT_MEANING };
  for (const [field, value] of Object.entries(meaning)) if (present(value)) merged[field] = value;
  merged.significance_state = nonEmpty(meaning.significance_state)
    ? meaning.significance_state
    : nonEmpty(item?.significance_state)
      ? item.significance_state
      : "unknown";
  merged.user_notes = nonEmpty(meaning.user_notes)
    ? meaning.user_notes
    : nonEmpty(item?.significance_reason)
      ? item.significance_reason
      : "";
  const links: LinkedEntity[] | null | undefined = Array.isArray(item?.linked_entities)
    ? item.linked_entities
    : Array.isArray(meaning.linked_entities)
      ? meaning.linked_entities
      : [];
  merged.linked_entities = [...links];
  return merged;
}

const STATE_WEIGHTS: Readonly<Record<string, number>> = { lifetime: 4, durable: 3, temporary: 1 };

/** 4, 3, 2 or 1; an empty state in the meaning weighs 2 whatever the top-level state says. */
export function significanceWeight(item: FrameworkRecord): number {
  const fromMeaning = item.meaning?.significance_state;
  const state = present(fromMeaning)
    ? fromMeaning
    : present(item.significance_state)
      ? item.significance_state
      : "unknown";
  return STATE_WEIGHTS[String(state)] ?? 2;
}

// A year-first date (2000–2099, separators "-", "." or "/" chosen freely) or a month-first one with
// slashes, standing as a whole word. At one position the year-first form is tried first.
const TEXT_DATE =
  /(?=\d)(?<![\p{L}\d_])(?:(20\d{2})[-./](\d{1,2})[-./](\d{1,2})|(\d{1,2})\/(\d{1,2})\/(20\d{2}))(?![\p{L}\d_])/u;

const MAYBE_DATE = /\d[-./]\d/;

/** The local midnight of the first date written in the item's title, summary or tags; null without one. */
export function textDate(item: FrameworkRecord): number | null {
  // The title, summary and tags are read as one text joined by spaces. A date holds no space and a
  // space ends a word, so reading the parts one by one, in that order, finds the same first date.
  const parts = [text(item.title), text(item.summary), ...texts(item.tags)];
  for (const part of parts) {
    // Most texts hold no digit followed by a separator and a digit; they need no full search.
    if (!MAYBE_DATE.test(part)) continue;
    const found = TEXT_DATE.exec(part);
    if (!found) continue;
    const [, yearFirst, monthFirst, dayFirst, monthSecond, daySecond, yearSecond] = found;
    const year = Number(yearFirst ?? yearSecond);
    const month = Number(yearFirst ? monthFirst : monthSecond);
    const day = Number(yearFirst ? dayFirst : daySecond);
    // The calendar rolls an out-of-range month or day over into the next or previous one.
    return new Date(year, month - 1, day).getTime();
  }
  return null;
}

/** From 0 to 2.2: how near the present a date written in the item lies, from a week back to 220 days ahead. */
export function dateProximityBonus(item: FrameworkRecord, now: number = Date.now()): number {
  const date = textDate(item);
  if (date === null) return 0;
  const days = (date - now) / DAY_MS;
  if (days < -7 || days > 220) return 0;
  return Math.max(0, 1 - Math.abs(days) / 220) * 2.2;
}

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export function salienceScore(item: FrameworkRecord, now: number = Date.now()): number {
  const confidence = finite(item.significance_confidence) ? item.significance_confidence : 0.45;
  const intensity = finite(item.meaning?.emotional_intensity) ? item.meaning.emotional_intensity : 0;
  const labels =
    (Array.isArray(item.key_concepts) ? item.key_concepts.length : 0) +
    (Array.isArray(item.tags) ? item.tags.length : 0);
  return (
    significanceWeight(item) +
    confidence +
    Math.min(1, intensity / 10) +
    Math.min(1.2, labels / 12) +
    dateProximityBonus(item, now)
  );
}

// Natural order in the user's locale: digit runs by value, case and accents ignored.
const titleCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
const titleOf = (item: FrameworkRecord): string => text(item.title);

/** Anchored before unanchored, later anchors first; then salience beyond the tie, then title. */
export function compareArtifacts(
  a: FrameworkRecord,
  b: FrameworkRecord,
  useSalience = true,
  now: number = Date.now(),
): number {
  const anchorA = anchorKey(a);
  const anchorB = anchorKey(b);
  if (anchorA !== anchorB) return anchorB - anchorA;
  if (useSalience) {
    const d = salienceScore(b, now) - salienceScore(a, now);
    if (Math.abs(d) > SALIENCE_TIE) return d;
  }
  return titleCollator.compare(titleOf(a), titleOf(b));
}

/** The anchor when the item is anchored, else 0: every unanchored item ranks alike, after the anchored. */
function anchorKey(item: FrameworkRecord): number {
  const anchor = timelineAnchorSource(item)?.time ?? 0;
  return anchor > 0 ? anchor : 0;
}

interface Ranked {
  item: FrameworkRecord;
  index: number;
  anchor: number;
  score: number;
  title: string;
}

const byTitle = (a: Ranked, b: Ranked) => titleCollator.compare(a.title, b.title) || a.index - b.index;

/** Orders one run of equal anchors: by score, near-ties grouped and ordered by title. */
function orderRun(run: Ranked[], useSalience: boolean): Ranked[] {
  if (!useSalience) return run.sort(byTitle);
  run.sort((a, b) => b.score - a.score || a.index - b.index);
  const ordered: Ranked[] = [];
  let group: Ranked[] = [];
  for (const entry of run) {
    if (group.length > 0 && group[group.length - 1].score - entry.score > SALIENCE_TIE) {
      ordered.push(...group.sort(byTitle));
      group = [];
    }
    group.push(entry);
  }
  ordered.push(...group.sort(byTitle));
  return ordered;
}

/**
 * The item list's order: `compareArtifacts` made a total order. Anchors and scores are worked out
 * once, with one clock; within equal anchors a chain of near-ties forms one group ordered by title.
 */
export function orderArtifacts(
  items: readonly FrameworkRecord[],
  useSalience: boolean,
  now: number = Date.now(),
): FrameworkRecord[] {
  const ranked: Ranked[] = items.map((item, index) => ({
    item,
    index,
    anchor: anchorKey(item),
    score: useSalience ? salienceScore(item, now) : 0,
    title: titleOf(item),
  }));
  ranked.sort((a, b) => b.anchor - a.anchor || a.index - b.index);
  const ordered: FrameworkRecord[] = [];
  let start = 0;
  while (start < ranked.length) {
    let end = start + 1;
    while (end < ranked.length && ranked[end].anchor === ranked[start].anchor) end += 1;
    for (const entry of orderRun(ranked.slice(start, end), useSalience)) ordered.push(entry.item);
    start = end;
  }
  return ordered;
}

/** An item with its salience, as the stack shows it. */
export interface ScoredItem {
  item: FrameworkRecord;
  score: number;
}

/** The "Ontology stack": the most salient items first; equal scores keep the ledger's order. */
export function stackOrder(items: readonly FrameworkRecord[], now: number = Date.now()): ScoredItem[] {
  return items
    .map((item, index) => ({ item, index, score: salienceScore(item, now) }))
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, STACK_SIZE)
    .map(({ item, score }) => ({ item, score }));
}

/** The "Ontology timeline": the most recently anchored items, without salience. */
export function timelineOrder(items: readonly FrameworkRecord[]): FrameworkRecord[] {
  return orderArtifacts(items, false).slice(0, TIMELINE_SIZE);
}

/**
 * The anchor as a calendar date in the user's locale, "date unknown" for 0. An anchor that came
 * from a date without a time is that calendar date wherever the user is, so it is shown in UTC.
 */
export function formatAnchorDate(anchor: number, dateOnly = false): string {
  if (!anchor) return "date unknown";
  return new Intl.DateTimeFormat(undefined, {
    month: "short",
    day: "numeric",
    year: "numeric",
    ...(dateOnly ? { timeZone: "UTC" } : {}),
  }).format(new Date(anchor));
}

/** The date shown for an item on the timeline. */
export function itemAnchorDate(item: FrameworkRecord): string {
  const source = timelineAnchorSource(item);
  return source ? formatAnchorDate(source.time, source.dateOnly) : formatAnchorDate(0);
}
