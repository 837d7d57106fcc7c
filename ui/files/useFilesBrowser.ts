// The listing the page shows and everything a listing read changes: the path, the highlighted
// entry, the checkbox selection and the entry menu. Only the newest read may apply its answer.
import { useCallback, useMemo, useRef, useState } from "react";
import { browseFiles, messageOf, useLatestRun, type FileEntry, type FolderListing } from "../api";
import type { EntryActions } from "./entryParts";

export interface EntryMenuState {
  x: number;
  y: number;
  entry: FileEntry;
}

export interface ReadOptions {
  /** The path of the entry to highlight once the listing arrives (a restore). */
  select?: string | null;
  /** Keep the checkbox selection (a restore is no navigation). */
  keepChecked?: boolean;
  /** The page's first read: skipped when the user has already asked for a folder. */
  initial?: boolean;
}

export interface BrowserStart {
  currentPath: string;
  pathInput: string;
  selectedPaths: readonly string[];
}

export function useFilesBrowser(start: BrowserStart) {
  const [listing, setListing] = useState<FolderListing | null>(null);
  const [currentPath, setCurrentPath] = useState(start.currentPath);
  const [pathInput, setPathInput] = useState(start.pathInput);
  const [selected, setSelected] = useState<FileEntry | null>(null);
  const [selectedPaths, setSelectedPaths] = useState<ReadonlySet<string>>(() => new Set(start.selectedPaths));
  const [menu, setMenu] = useState<EntryMenuState | null>(null);
  const [loading, setLoading] = useState(true);
  const [listingError, setListingError] = useState<string | null>(null);
  const userRead = useRef(false);
  // Only the newest read applies its answer; reads still out when the page goes are dropped.
  const reads = useLatestRun();

  const browseTo = useCallback(
    async (path: string | null | undefined, scan: boolean, options: ReadOptions = {}) => {
      if (options.initial && userRead.current) return;
      if (!options.initial) userRead.current = true;
      const current = reads.begin();
      setLoading(true);
      setListingError(null);
      const trimmed = (path ?? "").trim();
      try {
        const next = await browseFiles({ ...(trimmed ? { path: trimmed } : {}), scan });
        if (!current()) return;
        setListing(next);
        setCurrentPath(next.current_path);
        setPathInput(next.current_path);
        const select = options.select;
        setSelected(select ? (next.entries.find((entry) => entry.path === select) ?? null) : null);
        if (!select && !options.keepChecked) setSelectedPaths(new Set());
        setMenu(null);
      } catch (failure) {
        if (!current()) return;
        setListingError(messageOf(failure));
      } finally {
        if (current()) setLoading(false);
      }
    },
    [reads],
  );

  const toggleSelection = useCallback((entry: FileEntry, state?: boolean) => {
    if (!entry.can_import) return;
    setSelectedPaths((current) => {
      const next = new Set(current);
      const add = state ?? !current.has(entry.path);
      if (add) next.add(entry.path);
      else next.delete(entry.path);
      return next;
    });
  }, []);

  return {
    listing,
    currentPath,
    pathInput,
    setPathInput,
    selected,
    setSelected,
    selectedPaths,
    toggleSelection,
    menu,
    setMenu,
    loading,
    listingError,
    browseTo,
  };
}

export type FilesBrowser = ReturnType<typeof useFilesBrowser>;

export const isFolder = (entry: FileEntry) => entry.kind === "folder" || entry.kind === "drive";

/** What a click, a double click, a right click, a tick and a copy-in do to a listed entry. */
export function useEntryActions(browser: FilesBrowser, scan: boolean, copyEntryIn: (entry: FileEntry) => unknown) {
  const { browseTo, setMenu, setSelected, toggleSelection } = browser;
  const activateEntry = useCallback(
    (entry: FileEntry) => {
      if (isFolder(entry)) void browseTo(entry.path, scan);
      else setSelected(entry);
    },
    [browseTo, scan, setSelected],
  );
  const actions: EntryActions = useMemo(
    () => ({
      onSelect: (entry) => {
        setSelected(entry);
        setMenu(null);
      },
      onActivate: activateEntry,
      onOpenMenu: (entry, x, y) => setMenu({ entry, x, y }),
      onToggle: toggleSelection,
      onCopyIn: (entry) => void copyEntryIn(entry),
    }),
    [activateEntry, copyEntryIn, setMenu, setSelected, toggleSelection],
  );
  return { activateEntry, actions };
}
