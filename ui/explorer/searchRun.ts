import { useCallback, useState } from "react";
import { messageOf, searchFrameworks, useLatestRun, type FrameworkRecord } from "../api";

/** The results on screen and the search they answer. */
export interface SearchOutcome {
  items: FrameworkRecord[];
  query: string;
  category: string | null;
}

export interface SearchRun {
  results: SearchOutcome | null;
  searching: boolean;
  error: string | null;
  /** Runs a search; a blank text clears the results without a request. */
  search: (text: string, category: string | null) => Promise<void>;
}

/**
 * The server's full-text search. Only the latest search may change what is shown: an earlier
 * answer that arrives late is dropped, and so is any answer after the page is gone. A blank
 * search counts as the latest too, so a late answer cannot bring cleared results back.
 */
export function useSearchRun(): SearchRun {
  const [results, setResults] = useState<SearchOutcome | null>(null);
  const [searching, setSearching] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const runs = useLatestRun();

  const search = useCallback(
    async (text: string, category: string | null) => {
      const current = runs.begin();
      if (text.trim() === "") {
        setResults(null);
        setSearching(false);
        return;
      }
      setSearching(true);
      setError(null);
      try {
        const answer = await searchFrameworks(text, category ?? undefined);
        if (current())
          setResults({ items: Array.isArray(answer?.results) ? answer.results : [], query: text, category });
      } catch (failure) {
        if (current()) setError(messageOf(failure));
      } finally {
        if (current()) setSearching(false);
      }
    },
    [runs],
  );

  return { results, searching, error, search };
}
