// Item titles in the user's natural order. A collator comparison is costly, and the lists the
// Explorer orders are drawn again and again from one ledger, so each title is placed once and its
// place kept: later orderings compare numbers.

// Natural order in the user's locale: digit runs by value, case and accents ignored.
const titleCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
export const compareTitles: (a: string, b: string) => number = titleCollator.compare;

/** Past this many kept titles beyond the ones asked about, the kept places start afresh. */
const SPARE_TITLES = 50_000;

/** Places of titles in collation order; titles the collator holds equal share a place. */
export class TitlePlaces {
  private sorted: string[] = [];
  private places = new Map<string, number>();

  constructor(private readonly spare = SPARE_TITLES) {}

  /** How many titles are kept. */
  get size(): number {
    return this.sorted.length;
  }

  /** The place of each title, in the order given. */
  placesOf(titles: readonly string[]): Float64Array {
    this.include(titles);
    const places = new Float64Array(titles.length);
    for (let index = 0; index < titles.length; index += 1) places[index] = this.places.get(titles[index]) ?? 0;
    return places;
  }

  private include(titles: readonly string[]): void {
    const missing = new Set<string>();
    for (const title of titles) if (!this.places.has(title)) missing.add(title);
    if (missing.size === 0) return;
    const kept = this.sorted.length > titles.length + this.spare ? [] : this.sorted;
    if (kept.length === 0) for (const title of titles) missing.add(title);
    this.sorted = merge(kept, [...missing].sort(compareTitles));
    this.places = new Map();
    let place = 0;
    for (let index = 0; index < this.sorted.length; index += 1) {
      if (index > 0 && compareTitles(this.sorted[index - 1], this.sorted[index]) !== 0) place += 1;
      this.places.set(this.sorted[index], place);
    }
  }
}

function merge(a: readonly string[], b: readonly string[]): string[] {
  const merged: string[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) merged.push(compareTitles(a[i], b[j]) <= 0 ? a[i++] : b[j++]);
  while (i < a.length) merged.push(a[i++]);
  while (j < b.length) merged.push(b[j++]);
  return merged;
}
