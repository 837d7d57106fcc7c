import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { FileText, Hash, Search, Tags } from "lucide-react";
import { useNavigate } from "react-router";
import { DEFAULT_CATEGORIES, listFrameworks, useResource, type FrameworkRecord } from "../api";
import { FrameworkCard, RestoredSnapshotBanner, type PageSnapshotMeta } from "../frame";
import { searchCountLine } from "./searchCountLine";
import { useSearchRun } from "./searchRun";
import {
  SEARCH_SNAPSHOT_DELAY_MS,
  clearSearchSnapshot,
  readSearchSnapshot,
  writeSearchSnapshot,
  type SearchSnapshotPayload,
} from "./searchSnapshot";
import { buildSuggestionIndex, searchSuggestions, type SearchSuggestion } from "./searchSuggestions";

export const SETTLE_MS = 140;
const NO_ITEMS: FrameworkRecord[] = [];

const SUGGESTION_ICONS = { file: FileText, domain: Hash, tag: Tags } as const;

const loadLedger = () => listFrameworks({ limit: 1000 });

/** The archive's first 1000 items for the suggestions; a failure leaves them empty. */
function useLedger() {
  const { data, loading } = useResource(loadLedger);
  const items = data?.items;
  return { ledger: Array.isArray(items) ? items : NO_ITEMS, loading };
}

/** Writes {query, category} a while after its last change; nothing until something changed. */
function useSnapshotWriter(payload: SearchSnapshotPayload, restored: SearchSnapshotPayload | null) {
  const stored = useRef<string | null>(JSON.stringify(restored ?? { query: "", category: null }));
  const text = JSON.stringify(payload);
  useEffect(() => {
    if (text === stored.current) return;
    const timer = setTimeout(() => {
      writeSearchSnapshot(JSON.parse(text) as SearchSnapshotPayload);
      stored.current = text;
    }, SEARCH_SNAPSHOT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text]);
  return useCallback(() => {
    clearSearchSnapshot();
    stored.current = null;
  }, []);
}

function SuggestionPanel({
  suggestions,
  onPick,
}: {
  suggestions: SearchSuggestion[];
  onPick: (s: SearchSuggestion) => void;
}) {
  return (
    <div
      // Keeps the focus in the field, so a click on a row is not lost to the field's blur.
      onMouseDown={(event) => event.preventDefault()}
      className="absolute inset-x-0 top-full z-20 mt-2 overflow-hidden rounded-xl border border-zinc-800 bg-zinc-950/95 shadow-2xl backdrop-blur"
      data-testid="search-suggestions"
    >
      <p className="px-4 pt-3 pb-1 text-[11px] font-semibold tracking-widest text-zinc-500 uppercase">
        Suggested from archive ledger
      </p>
      <ul className="pb-2">
        {suggestions.map((suggestion) => {
          const Icon = SUGGESTION_ICONS[suggestion.type];
          return (
            <li key={`${suggestion.type}-${suggestion.label}`}>
              <button
                type="button"
                data-suggestion-type={suggestion.type}
                onClick={() => onPick(suggestion)}
                className="flex w-full items-center gap-3 px-4 py-2 text-left hover:bg-zinc-800/70"
              >
                <Icon size={16} aria-hidden="true" className="shrink-0 text-zinc-500" />
                <span className="min-w-0 flex-1 truncate text-sm text-zinc-200">{suggestion.label}</span>
                {suggestion.hint ? <span className="shrink-0 text-[11px] text-zinc-500">{suggestion.hint}</span> : null}
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

function CategoryChips({
  category,
  onToggle,
  onClear,
}: {
  category: string | null;
  onToggle: (chip: string) => void;
  onClear: () => void;
}) {
  return (
    <div className="flex flex-wrap gap-2" role="group" aria-label="Category filter">
      {DEFAULT_CATEGORIES.map((chip) => {
        const current = chip === category;
        return (
          <button
            key={chip}
            type="button"
            aria-pressed={current}
            onClick={() => onToggle(chip)}
            className={`rounded-full border px-3 py-1 text-xs lowercase transition-colors ${
              current
                ? "border-cyan-500/50 bg-cyan-500/15 text-cyan-200"
                : "border-zinc-800 bg-zinc-900 text-zinc-400 hover:border-zinc-700 hover:text-zinc-200"
            }`}
          >
            {chip}
          </button>
        );
      })}
      {category !== null ? (
        <button
          type="button"
          onClick={onClear}
          className="rounded-full border border-zinc-800 px-3 py-1 text-xs text-zinc-500 hover:border-zinc-700 hover:text-zinc-200"
        >
          clear filter
        </button>
      ) : null}
    </div>
  );
}

/** Full-text search over the archive, with instant suggestions from the ledger while typing. */
export function SearchPage() {
  const navigate = useNavigate();
  const [restored] = useState(readSearchSnapshot);
  const [query, setQuery] = useState(restored?.payload.query ?? "");
  const [settledQuery, setSettledQuery] = useState(query);
  const [category, setCategory] = useState<string | null>(restored?.payload.category ?? null);
  const [restoredMeta, setRestoredMeta] = useState<PageSnapshotMeta | null>(restored?.meta ?? null);
  const { ledger, loading: ledgerLoading } = useLedger();
  const { results, searching, error, search } = useSearchRun();
  const field = useRef<HTMLInputElement>(null);
  // The floating panel steps aside while the field is not in use, so the chips under it stay reachable.
  const [panelWanted, setPanelWanted] = useState(true);
  const clearSnapshot = useSnapshotWriter({ query, category }, restored?.payload ?? null);

  useEffect(() => field.current?.focus(), []);

  useEffect(() => {
    const timer = setTimeout(() => setSettledQuery(query), SETTLE_MS);
    return () => clearTimeout(timer);
  }, [query]);

  const index = useMemo(() => buildSuggestionIndex(ledger), [ledger]);
  const suggestions = useMemo(() => searchSuggestions(index, settledQuery), [index, settledQuery]);

  const openItem = (item: FrameworkRecord) => navigate(`/explorer?path=${encodeURIComponent(item.path)}`);
  const searchIfAny = (text: string, chosen: string | null) => {
    if (text.trim() !== "") void search(text, chosen);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") void search(query, category);
    else if (event.key === "Escape") setPanelWanted(false);
  };
  const toggleChip = (chip: string) => {
    const next = chip === category ? null : chip;
    setCategory(next);
    searchIfAny(query, next);
  };
  const clearFilter = () => {
    setCategory(null);
    searchIfAny(query, null);
  };
  const pickSuggestion = (suggestion: SearchSuggestion) => {
    if (suggestion.type === "file") {
      if (suggestion.item) openItem(suggestion.item);
      return;
    }
    setQuery(suggestion.label);
    void search(suggestion.label, category);
  };
  const refreshRestored = () => {
    setRestoredMeta(null);
    searchIfAny(query, category);
  };
  const clearRestored = () => {
    clearSnapshot();
    setRestoredMeta(null);
  };

  return (
    <div className="h-full overflow-y-auto" data-testid="search-page">
      <div className="mx-auto max-w-4xl p-8">
        <h1 className="text-2xl font-semibold text-zinc-100">Search</h1>
        <p className="mt-1 mb-6 text-sm text-zinc-500">Full-text search across all indexed archive items.</p>
        <RestoredSnapshotBanner meta={restoredMeta} onRefresh={refreshRestored} onClear={clearRestored} />

        <div className="relative mb-4">
          <Search
            size={20}
            aria-hidden="true"
            className="pointer-events-none absolute top-1/2 left-4 -translate-y-1/2 text-zinc-500"
          />
          <input
            ref={field}
            type="text"
            role="searchbox"
            enterKeyHint="search"
            aria-label="Search the archive"
            className="input w-full py-4 pr-12 pl-12 text-lg"
            placeholder="Search documents, images, video, notes..."
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
              setPanelWanted(true);
            }}
            onKeyDown={onKeyDown}
            onFocus={() => setPanelWanted(true)}
            onBlur={() => setPanelWanted(false)}
          />
          {searching ? (
            <span
              role="status"
              aria-label="Searching"
              className="absolute top-1/2 right-4 h-5 w-5 -translate-y-1/2 animate-spin rounded-full border-2 border-cyan-400/30 border-t-cyan-400"
            />
          ) : null}
          {panelWanted && suggestions.length > 0 && results === null ? (
            <SuggestionPanel suggestions={suggestions} onPick={pickSuggestion} />
          ) : null}
        </div>

        <CategoryChips category={category} onToggle={toggleChip} onClear={clearFilter} />

        {error !== null ? (
          <div
            role="alert"
            className="mt-4 rounded-xl border border-red-500/30 bg-red-500/10 px-4 py-3 text-sm text-red-300"
          >
            {error}
          </div>
        ) : null}

        {results !== null ? (
          <section className="mt-6" aria-label="Search results">
            <p className="mb-3 text-sm text-zinc-500" data-testid="search-count-line">
              {searchCountLine(results.items.length, results.query, results.category)}
            </p>
            {results.items.length === 0 ? (
              <p className="text-sm text-zinc-500">No results found.</p>
            ) : (
              <div className="space-y-3">
                {results.items.map((item, position) => (
                  <FrameworkCard key={`${position}-${item.path}`} framework={item} onClick={() => openItem(item)} />
                ))}
              </div>
            )}
          </section>
        ) : searching ? null : (
          <p className="mt-10 text-center text-sm text-zinc-500" data-testid="search-idle">
            {ledgerLoading ? "Reading the archive ledger..." : "Type a query and press Enter"}
          </p>
        )}
      </div>
    </div>
  );
}

export default SearchPage;
