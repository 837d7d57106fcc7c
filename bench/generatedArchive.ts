// Generated text files for page benchmarks, made the way ingest_search_bench.py makes them:
// common words plus made-up ones, picked with a Zipf-like spread, so documents share some terms.
import type { SeedFile } from "../e2e/harness";

export const COMMON_WORDS = (
  "archive lighthouse orchard ledger harbour meadow granite lantern compass mariner river heron " +
  "quarry tax return invoice contract summons docket motion petition research paper report " +
  "manual transcript dataset presentation kitchen garden budget minutes meeting project plan " +
  "history letter journal notebook sketch design prototype review audit policy memo thesis"
).split(" ");

/** A small seeded random source (mulberry32), so every run makes the same archive. */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function vocabulary(random: () => number, size = 4000): string[] {
  const letters = "abcdefghijklmnopqrstuvwxyz";
  const made = new Set<string>();
  for (let i = 0; i < size; i += 1) {
    const length = 4 + Math.floor(random() * 7);
    let word = "";
    for (let j = 0; j < length; j += 1) word += letters[Math.floor(random() * letters.length)];
    made.add(word);
  }
  return [...COMMON_WORDS, ...[...made].sort()];
}

/** The word of rank r comes up with a chance falling as 1/r. */
export function pickWord(random: () => number, words: readonly string[]): string {
  return words[Math.min(words.length - 1, Math.floor(words.length ** random()) - 1)];
}

export function generatedFiles(count: number, random: () => number, words: readonly string[]): SeedFile[] {
  const files: SeedFile[] = [];
  for (let i = 0; i < count; i += 1) {
    const body = Array.from({ length: 150 + Math.floor(random() * 300) }, () => pickWord(random, words)).join(" ");
    const title = Array.from({ length: 4 }, () => pickWord(random, words)).join(" ");
    const heading = title.charAt(0).toUpperCase() + title.slice(1);
    files.push({ name: `doc-${String(i).padStart(5, "0")}.txt`, content: `${heading}\n\nDocument ${i}. ${body}\n` });
  }
  return files;
}
