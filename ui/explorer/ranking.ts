// How the Explorer places and orders archive items: dimension slugs, the context rule, the merged
// meaning view, salience and the list orders. Pure functions; the clock comes in as `now`.
import { timelineAnchorSource, type FrameworkRecord, type LinkedEntity, type MeaningRecord } from "../api";
import { compareTitles, TitlePlaces } from "./rankingTitles";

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

// Letters and digits by char code: a-z and A-Z share 10–35 as lower-casing joins them, 0-9 is 0–9.
const ALNUM_CLASS = new Int8Array(128).fill(-1);
for (let code = 48; code <= 57; code += 1) ALNUM_CLASS[code] = code - 48;
for (let code = 97; code <= 122; code += 1) ALNUM_CLASS[code] = ALNUM_CLASS[code - 32] = code - 87;
const ALNUM_COUNT = 36;

/**
 * The context names of the rail, prepared for matching many items. A name's slug equal to a
 * value's slug puts every word of the name among the item's words, so the rule reduces to the
 * share of the name's words present. The words are read through a trie, so plain ASCII values are
 * read in one pass without building any text; other text takes the general rule, as lower-casing
 * may change it.
 */
export class ContextMatcher {
  private readonly wordIds = new Map<string, number>();
  /** Per trie node and letter or digit, the next node, or -1. */
  private readonly next: Int32Array;
  /** Per trie node, the id of the word ending there, or -1. */
  private readonly ending: Int32Array;
  private readonly targets: { ids: number[]; strict: boolean }[];
  private readonly seen: Int32Array;
  private readonly found: Uint8Array;
  private stamp = 0;

  constructor(contexts: readonly string[]) {
    const trie = new WordTrie();
    this.targets = contexts.map((context) => {
      const words = slugWords(dimensionSlug(context));
      const strict = words.some((word) => GENERIC_CONTEXT_WORDS.has(word));
      return { ids: words.map((word) => this.wordId(word, trie)), strict };
    });
    this.next = Int32Array.from(trie.next);
    this.ending = Int32Array.from(trie.ending);
    this.seen = new Int32Array(this.wordIds.size);
    this.found = new Uint8Array(contexts.length);
  }

  /** For each context in order, 1 when the item belongs to it. The array is reused by the next call. */
  match(item: FrameworkRecord): Uint8Array {
    this.stamp += 1;
    this.read(item.category);
    this.read(item.storage_context);
    this.read(item.storage_folder);
    this.read(item.document_form);
    this.readList(item.contexts);
    this.readList(item.tags);
    this.readList(item.key_concepts);
    const { seen, stamp, found, targets } = this;
    for (let index = 0; index < targets.length; index += 1) {
      const { ids, strict } = targets[index];
      let present = 0;
      for (const id of ids) if (seen[id] === stamp) present += 1;
      const matches = ids.length > 0 && (strict ? present === ids.length : present / ids.length >= CONTEXT_MATCH_SHARE);
      found[index] = matches ? 1 : 0;
    }
    return found;
  }

  private readList(list: unknown): void {
    if (Array.isArray(list)) for (const value of list) this.read(value);
  }

  private read(value: unknown): void {
    if (typeof value !== "string") return;
    const { next, ending, seen, stamp } = this;
    let node = 0;
    let inWord = false;
    for (let index = 0; index < value.length; index += 1) {
      const code = value.charCodeAt(index);
      if (code > 127) return this.readGeneral(value);
      const kind = ALNUM_CLASS[code];
      if (kind >= 0) {
        if (node >= 0) node = next[node * ALNUM_COUNT + kind];
        inWord = true;
      } else if (inWord) {
        if (node >= 0 && ending[node] >= 0) seen[ending[node]] = stamp;
        node = 0;
        inWord = false;
      }
    }
    if (inWord && node >= 0 && ending[node] >= 0) seen[ending[node]] = stamp;
  }

  private readGeneral(value: string): void {
    for (const word of slugWords(dimensionSlug(value))) {
      const id = this.wordIds.get(word);
      if (id !== undefined) this.seen[id] = this.stamp;
    }
  }

  private wordId(word: string, trie: WordTrie): number {
    const known = this.wordIds.get(word);
    if (known !== undefined) return known;
    const id = this.wordIds.size;
    this.wordIds.set(word, id);
    trie.add(word, id);
    return id;
  }
}

/** The trie of the context words while it is built. */
class WordTrie {
  readonly next: number[] = [];
  readonly ending: number[] = [];

  constructor() {
    this.addNode();
  }

  add(word: string, id: number): void {
    let node = 0;
    for (let index = 0; index < word.length; index += 1) {
      const slot = node * ALNUM_COUNT + ALNUM_CLASS[word.charCodeAt(index)];
      if (this.next[slot] < 0) this.next[slot] = this.addNode();
      node = this.next[slot];
    }
    this.ending[node] = id;
  }

  private addNode(): number {
    const node = this.ending.length;
    this.ending.push(-1);
    for (let kind = 0; kind < ALNUM_COUNT; kind += 1) this.next.push(-1);
    return node;
  }
}

export function contextMatches(item: FrameworkRecord, context: string): boolean {
  return new ContextMatcher([context]).match(item)[0] === 1;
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

/** The local midnight of the first date written in the item's title, summary or tags; null without one. */
export function textDate(item: FrameworkRecord): number | null {
  // The title, summary and tags are read as one text joined by spaces. A date holds no space and a
  // space ends a word, so reading the parts one by one, in that order, finds the same first date.
  const found = firstDate(text(item.title)) ?? firstDate(text(item.summary));
  const tags: unknown = item.tags;
  if (found !== null || !Array.isArray(tags)) return found;
  for (let index = 0; index < tags.length; index += 1) {
    const date = firstDate(text(tags[index]));
    if (date !== null) return date;
  }
  return null;
}

const isDigit = (code: number) => code >= 48 && code <= 57;
// The shortest date, "2026-1-1" or "1/1/2026", has eight characters.
const SHORTEST_DATE = 8;

/** Whether a digit, a date separator and a digit stand in a row: most texts hold none. */
function mayHoldDate(part: string): boolean {
  return (
    part.length >= SHORTEST_DATE &&
    (separatesDigits(part, "-") || separatesDigits(part, "/") || separatesDigits(part, "."))
  );
}

function separatesDigits(part: string, separator: string): boolean {
  for (let at = part.indexOf(separator, 1); at >= 0; at = part.indexOf(separator, at + 1)) {
    if (isDigit(part.charCodeAt(at - 1)) && isDigit(part.charCodeAt(at + 1))) return true;
  }
  return false;
}

function firstDate(part: string): number | null {
  if (!mayHoldDate(part)) return null;
  const found = TEXT_DATE.exec(part);
  if (!found) return null;
  const [, yearFirst, monthFirst, dayFirst, monthSecond, daySecond, yearSecond] = found;
  const year = Number(yearFirst ?? yearSecond);
  const month = Number(yearFirst ? monthFirst : monthSecond);
  const day = Number(yearFirst ? dayFirst : daySecond);
  // The calendar rolls an out-of-range month or day over into the next or previous one.
  return new Date(year, month - 1, day).getTime();
}

/** From 0 to 2.2: how near the present a date written in the item lies, from a week back to 220 days ahead. */
export function dateProximityBonus(item: FrameworkRecord, now: number = Date.now()): number {
  return proximityBonus(factsOf(item).date, now);
}

function proximityBonus(date: number | null, now: number): number {
  if (date === null) return 0;
  const days = (date - now) / DAY_MS;
  if (days < -7 || days > 220) return 0;
  return Math.max(0, 1 - Math.abs(days) / 220) * 2.2;
}

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export function salienceScore(item: FrameworkRecord, now: number = Date.now()): number {
  const facts = factsOf(item);
  return facts.salience + proximityBonus(facts.date, now);
}

/** The salience an item earns apart from the dates written in it. */
function clockFreeSalience(item: FrameworkRecord): number {
  const confidence = finite(item.significance_confidence) ? item.significance_confidence : 0.45;
  const intensity = finite(item.meaning?.emotional_intensity) ? item.meaning.emotional_intensity : 0;
  const labels =
    (Array.isArray(item.key_concepts) ? item.key_concepts.length : 0) +
    (Array.isArray(item.tags) ? item.tags.length : 0);
  return significanceWeight(item) + confidence + Math.min(1, intensity / 10) + Math.min(1.2, labels / 12);
}

/** What the orders read from an item apart from the clock. */
interface ItemFacts {
  /** The anchor when the item is anchored, else 0: every unanchored item ranks alike, after the anchored. */
  anchor: number;
  date: number | null;
  salience: number;
}

// Records are never changed in place (an edit brings a new record), so what is read from one
// record holds for as long as it lives; the same ledger is ordered again on every filter.
const factsByItem = new WeakMap<FrameworkRecord, ItemFacts>();

function factsOf(item: FrameworkRecord): ItemFacts {
  let facts = factsByItem.get(item);
  if (!facts) {
    const anchor = timelineAnchorSource(item)?.time ?? 0;
    facts = { anchor: anchor > 0 ? anchor : 0, date: textDate(item), salience: clockFreeSalience(item) };
    factsByItem.set(item, facts);
  }
  return facts;
}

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
  return compareTitles(titleOf(a), titleOf(b));
}

const anchorKey = (item: FrameworkRecord): number => factsOf(item).anchor;

interface Ranked {
  item: FrameworkRecord;
  index: number;
  anchor: number;
  score: number;
  /** The title's place in collation order. */
  title: number;
}

const titlePlaces = new TitlePlaces();
const byTitle = (a: Ranked, b: Ranked) => a.title - b.title || a.index - b.index;
const byScore = (a: Ranked, b: Ranked) => b.score - a.score || a.index - b.index;

/** Orders `run[start, end)` by title in place. */
function sortByTitle(run: Ranked[], start: number, end: number): void {
  if (end - start < 2) return;
  const group = start === 0 && end === run.length ? run : run.slice(start, end);
  group.sort(byTitle);
  if (group !== run) for (let index = 0; index < group.length; index += 1) run[start + index] = group[index];
}

/** Orders one run of equal anchors: by score, near-ties grouped and ordered by title. */
function orderRun(run: Ranked[], useSalience: boolean): void {
  if (!useSalience) return sortByTitle(run, 0, run.length);
  run.sort(byScore);
  let start = 0;
  for (let index = 1; index <= run.length; index += 1) {
    if (index < run.length && run[index - 1].score - run[index].score <= SALIENCE_TIE) continue;
    sortByTitle(run, start, index);
    start = index;
  }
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
  // Items gather by anchor in ledger order; only the distinct anchors need sorting.
  const places = titlePlaces.placesOf(items.map(titleOf));
  const runs = new Map<number, Ranked[]>();
  for (let index = 0; index < items.length; index += 1) {
    const item = items[index];
    const entry: Ranked = {
      item,
      index,
      anchor: anchorKey(item),
      score: useSalience ? salienceScore(item, now) : 0,
      title: places[index],
    };
    const run = runs.get(entry.anchor);
    if (run) run.push(entry);
    else runs.set(entry.anchor, [entry]);
  }
  const anchors = Float64Array.from(runs.keys()).sort();
  const ordered: FrameworkRecord[] = [];
  for (let position = anchors.length - 1; position >= 0; position -= 1) {
    const run = runs.get(anchors[position]) ?? [];
    orderRun(run, useSalience);
    for (const entry of run) ordered.push(entry.item);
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
