// Instant suggestions from the archive ledger while the user types. Pure.
import type { FrameworkRecord } from "../api";

export type SearchSuggestionType = "file" | "domain" | "tag";

export interface SearchSuggestion {
  type: SearchSuggestionType;
  label: string;
  hint: string;
  /** The item a "file" suggestion leads to. */
  item?: FrameworkRecord;
}

/** An item with its lower-case search text, built once per ledger. */
export interface SuggestionEntry {
  item: FrameworkRecord;
  haystack: string;
}

export const MAX_SUGGESTIONS = 9;
export const MIN_NEEDLE_LENGTH = 2;
export const DOMAIN_HINT = "domain/context";
export const TAG_HINT = "tag/concept";

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string" && entry !== "") : [];

/** Everything the suggestions look through, empty values skipped, joined by spaces, in lower case. */
export function suggestionHaystack(item: FrameworkRecord): string {
  return [
    text(item.title),
    text(item.file_name),
    text(item.domain),
    text(item.storage_context),
    text(item.category),
    text(item.document_form),
    ...texts(item.tags),
    ...texts(item.key_concepts),
    ...texts(item.contexts),
  ]
    .filter((value) => value !== "")
    .join(" ")
    .toLowerCase();
}

export function buildSuggestionIndex(ledger: readonly FrameworkRecord[]): SuggestionEntry[] {
  return ledger.map((item) => ({ item, haystack: suggestionHaystack(item) }));
}

/**
 * Up to nine suggestions for the settled query, in the order found: per matching item its title
 * as a "file", then its domain and contexts, then its tags and key concepts. One per type and
 * label, ignoring case, spelled as found first.
 */
export function searchSuggestions(index: readonly SuggestionEntry[], settledQuery: string): SearchSuggestion[] {
  const needle = settledQuery.trim().toLowerCase();
  if (needle.length < MIN_NEEDLE_LENGTH) return [];
  const found: SearchSuggestion[] = [];
  const seen = new Set<string>();
  const matches = (value: string) => value !== "" && value.toLowerCase().includes(needle);
  const add = (suggestion: SearchSuggestion) => {
    const identity = `${suggestion.type}\u0000${suggestion.label.toLowerCase()}`;
    if (seen.has(identity)) return;
    seen.add(identity);
    found.push(suggestion);
  };

  for (const { item, haystack } of index) {
    if (!haystack.includes(needle)) continue;
    const name = text(item.title) || text(item.file_name);
    if (matches(name)) add({ type: "file", label: name, hint: text(item.domain) || text(item.category), item });
    for (const value of [text(item.domain), text(item.storage_context), ...texts(item.contexts)]) {
      if (found.length >= MAX_SUGGESTIONS) return found;
      if (matches(value)) add({ type: "domain", label: value, hint: DOMAIN_HINT });
    }
    for (const value of [...texts(item.tags), ...texts(item.key_concepts)]) {
      if (found.length >= MAX_SUGGESTIONS) return found;
      if (matches(value)) add({ type: "tag", label: value, hint: TAG_HINT });
    }
    if (found.length >= MAX_SUGGESTIONS) return found;
  }
  return found;
}
