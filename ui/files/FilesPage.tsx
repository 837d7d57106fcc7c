// The Files page: a read-only browser of local folders with their weight, source previews and a
// copy-in queue. It never changes the user's files.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { copyTextQuietly, openPathQuietly, revealPathQuietly, type FileEntry } from "../api";
import {
  RestoredSnapshotBanner,
  clearPageSnapshot,
  readPageSnapshot,
  writePageSnapshot,
  type PageSnapshotMeta,
} from "../frame";
import { EntryMenu } from "./EntryMenu";
import { sortEntries, type FileSortKey, type GroupMode, type SortDirection } from "./entryOrder";
import type { EntryActions } from "./entryParts";
import { FilesToolbar } from "./FilesToolbar";
import {
  FILES_SNAPSHOT_KEY,
  FILES_SNAPSHOT_ROUTE,
  FILES_SNAPSHOT_SAVE_DELAY_MS,
  FILES_SNAPSHOT_TTL_MS,
  buildFilesSnapshot,
  restoreFilesSnapshot,
  type RestoredFiles,
} from "./filesSnapshot";
import { IntakeOptionsPanel } from "./IntakeOptionsPanel";
import { ListingViews } from "./ListingViews";
import { PathBar } from "./PathBar";
import { previewKind } from "./previewKind";
import { QuickPlacesStrip } from "./QuickPlacesStrip";
import { pinFolder, quickPlaces, unpin } from "./quickPlaces";
import { SourcePreviewPanel } from "./SourcePreviewPanel";
import { StatusLine } from "./StatusLine";
import { useCopyQueue } from "./useCopyQueue";
import { useDebouncedSave } from "./useDebouncedSave";
import { useFilesBrowser } from "./useFilesBrowser";
import { useSourcePreview } from "./useSourcePreview";
import { loadViewPreferences, storePins, storeSortPreferences, storeViewMode, type ViewMode } from "./viewPreferences";

interface PageStart {
  restored: RestoredFiles | null;
  meta: PageSnapshotMeta | null;
}

function readStart(): PageStart {
  const read = readPageSnapshot<unknown>(FILES_SNAPSHOT_KEY, FILES_SNAPSHOT_ROUTE);
  const restored = read.payload !== null && read.meta ? restoreFilesSnapshot(read.payload) : null;
  return { restored, meta: restored ? read.meta : null };
}

export function FilesPage() {
  const [start] = useState(readStart);
  const { restored } = start;
  const [preferences] = useState(loadViewPreferences);
  const [restoredMeta, setRestoredMeta] = useState(start.meta);

  const [viewMode, setViewMode] = useState<ViewMode>(restored?.viewMode ?? preferences.viewMode);
  const [sortKey, setSortKey] = useState<FileSortKey>(restored?.sortKey ?? preferences.sortKey);
  const [sortDirection, setSortDirection] = useState<SortDirection>(
    restored?.sortDirection ?? preferences.sortDirection,
  );
  const [groupMode, setGroupMode] = useState<GroupMode>(restored?.groupMode ?? preferences.groupMode);
  const [pinnedPlaces, setPinnedPlaces] = useState<string[]>(restored?.pinnedPlaces ?? preferences.pinnedPlaces);
  const [scan, setScan] = useState(restored?.scan ?? false);
  const [contextHint, setContextHint] = useState(restored?.contextHint ?? "");
  const [folderHint, setFolderHint] = useState(restored?.folderHint ?? "");
  const [intakeOpen, setIntakeOpen] = useState(restored?.intakeOpen ?? false);

  const browser = useFilesBrowser({
    currentPath: restored?.currentPath ?? "",
    pathInput: restored?.pathInput ?? "",
    selectedPaths: restored?.selectedPaths ?? [],
  });
  const { listing, currentPath, pathInput, selected, selectedPaths, menu, loading, browseTo } = browser;
  const copy = useCopyQueue(restored?.queue ?? [], { contextHint, folderHint });
  const preview = useSourcePreview(selected);
  const selectedKind = previewKind(selected);

  const scrollRef = useRef<HTMLDivElement | null>(null);
  const scrollTop = useRef(0);
  /** The saved scroll position, until the restore read has placed it. */
  const pendingScroll = useRef<number | null>(restored ? restored.scrollTop : null);

  useEffect(() => storeViewMode(viewMode), [viewMode]);
  useEffect(() => storeSortPreferences(sortKey, sortDirection, groupMode), [sortKey, sortDirection, groupMode]);
  useEffect(() => storePins(pinnedPlaces), [pinnedPlaces]);

  // The first listing: the restored folder with its highlighted entry and ticks, or the roots.
  useEffect(() => {
    if (!restored) {
      void browseTo(null, false, { initial: true });
      return;
    }
    let frame = 0;
    void browseTo(restored.currentPath, restored.scan, {
      select: restored.selectedPath,
      keepChecked: true,
      initial: true,
    }).then(() => {
      frame = requestAnimationFrame(() => {
        const saved = pendingScroll.current ?? 0;
        pendingScroll.current = null;
        if (scrollRef.current) scrollRef.current.scrollTop = saved;
        scrollTop.current = saved;
      });
    });
    return () => cancelAnimationFrame(frame);
  }, [restored, browseTo]);

  const entries = useMemo(
    () => sortEntries(listing?.entries ?? [], sortKey, sortDirection, groupMode),
    [listing, sortKey, sortDirection, groupMode],
  );
  const toCopy = useMemo(
    () => entries.filter((entry) => entry.can_import && selectedPaths.has(entry.path)),
    [entries, selectedPaths],
  );
  const toCopyBytes = toCopy.reduce((total, entry) => total + (typeof entry.size === "number" ? entry.size : 0), 0);
  const homePath = listing?.home_path ?? "";
  const places = useMemo(() => quickPlaces(homePath, currentPath, pinnedPlaces), [homePath, currentPath, pinnedPlaces]);

  const { cancel: cancelSave } = useDebouncedSave(
    () =>
      writePageSnapshot(
        FILES_SNAPSHOT_KEY,
        FILES_SNAPSHOT_ROUTE,
        FILES_SNAPSHOT_TTL_MS,
        buildFilesSnapshot({
          currentPath,
          pathInput,
          scan,
          contextHint,
          folderHint,
          queue: copy.queue,
          intakeOpen,
          selectedPaths,
          selectedPath: selected?.path ?? null,
          viewMode,
          sortKey,
          sortDirection,
          groupMode,
          pinnedPlaces,
          scrollTop: pendingScroll.current ?? scrollTop.current,
        }),
        listing?.library_root ?? undefined,
      ),
    FILES_SNAPSHOT_SAVE_DELAY_MS,
    [
      listing?.library_root,
      contextHint,
      currentPath,
      folderHint,
      groupMode,
      intakeOpen,
      pathInput,
      pinnedPlaces,
      copy.queue,
      scan,
      selected?.path,
      selectedPaths,
      sortDirection,
      sortKey,
      viewMode,
    ],
  );

  const { setMenu, setSelected, toggleSelection } = browser;
  const activateEntry = useCallback(
    (entry: FileEntry) => {
      if (entry.kind === "folder" || entry.kind === "drive") void browseTo(entry.path, scan);
      else setSelected(entry);
    },
    [browseTo, scan, setSelected],
  );
  const { copyEntryIn, copyEntriesIn } = copy;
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

  const toggleScan = () => {
    const next = !scan;
    setScan(next);
    void browseTo(currentPath, next);
  };
  const copySelectedIn = () => {
    if (toCopy.length === 0) return;
    setIntakeOpen(true);
    void copyEntriesIn(toCopy);
  };
  const refreshFromBanner = () => {
    setRestoredMeta(null);
    void browseTo(currentPath || pathInput, scan);
  };
  const clearSnapshot = () => {
    cancelSave();
    clearPageSnapshot(FILES_SNAPSHOT_KEY);
    setRestoredMeta(null);
  };

  return (
    <div
      ref={scrollRef}
      className="h-full overflow-y-auto"
      onScroll={(event) => {
        scrollTop.current = event.currentTarget.scrollTop;
      }}
      onClick={() => setMenu(null)}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div className="mx-auto max-w-[120rem] space-y-4 p-6">
        <RestoredSnapshotBanner meta={restoredMeta} onRefresh={refreshFromBanner} onClear={clearSnapshot} />
        <header className="flex flex-wrap items-start justify-between gap-4">
          <div className="max-w-xl">
            <div className="text-[11px] uppercase tracking-[0.25em] text-cyan-300/80">Local source browser</div>
            <h1 className="mt-1 text-3xl font-semibold text-zinc-100">Files</h1>
            <p className="mt-2 text-sm text-zinc-400">
              Browse local storage, inspect useful file weight, and copy selected sources into VELM0.RA without changing
              the original.
            </p>
          </div>
          <FilesToolbar
            scan={scan}
            intakeOpen={intakeOpen}
            viewMode={viewMode}
            sortKey={sortKey}
            sortDirection={sortDirection}
            groupMode={groupMode}
            onRoots={() => void browseTo(null, scan)}
            onHome={() => void browseTo(listing?.home_path ?? null, scan)}
            onToggleScan={toggleScan}
            onToggleIntake={() => setIntakeOpen((open) => !open)}
            onViewMode={setViewMode}
            onSortKey={setSortKey}
            onFlipDirection={() => setSortDirection((direction) => (direction === "asc" ? "desc" : "asc"))}
            onFlipGroup={() => setGroupMode((mode) => (mode === "kind" ? "mixed" : "kind"))}
          />
        </header>
        <PathBar
          pathInput={pathInput}
          canGoUp={Boolean(listing?.parent_path)}
          loading={loading}
          onPathInput={browser.setPathInput}
          onUp={() => void browseTo(listing?.parent_path ?? null, scan)}
          onOpen={() => void browseTo(pathInput, scan)}
          onRefresh={() => void browseTo(currentPath, scan)}
        />
        <StatusLine
          scan={scan}
          listing={listing}
          selected={selected}
          queueLength={copy.queue.length}
          toCopy={toCopy}
          toCopyBytes={toCopyBytes}
          copyDisabled={copy.importsOut > 0}
          listingError={browser.listingError}
          onCopySelected={copySelectedIn}
        />
        <QuickPlacesStrip
          places={places}
          pins={pinnedPlaces}
          canPin={currentPath !== ""}
          onPin={() => setPinnedPlaces((pins) => pinFolder(pins, currentPath))}
          onPlace={(path) => void browseTo(path, scan)}
          onRemovePin={(path) => setPinnedPlaces((pins) => unpin(pins, path))}
        />
        {intakeOpen && (
          <IntakeOptionsPanel
            contextHint={contextHint}
            folderHint={folderHint}
            onContextHint={setContextHint}
            onFolderHint={setFolderHint}
            selected={selected}
            previewKind={selectedKind}
            previewUrl={preview.url}
            previewError={preview.error}
            queue={copy.queue}
            onCopyIn={(entry) => void copyEntryIn(entry)}
            onActivate={activateEntry}
            onOpenPath={(path) => void openPathQuietly(path)}
            onRevealPath={(path) => void revealPathQuietly(path)}
            onClearDone={copy.clearDoneItems}
          />
        )}
        <div className="grid min-h-[18rem] gap-4 xl:grid-cols-[minmax(0,1.65fr)_minmax(480px,0.9fr)] 2xl:grid-cols-[minmax(0,1.75fr)_minmax(600px,1fr)]">
          <div className="velmora-panel min-w-0 overflow-hidden">
            <ListingViews
              viewMode={viewMode}
              entries={entries}
              loading={loading}
              selectedPath={selected?.path ?? null}
              checkedPaths={selectedPaths}
              actions={actions}
            />
          </div>
          <aside
            className="hidden min-w-0 border-l border-cyan-500/20 pl-4 xl:block"
            aria-label="Source preview column"
          >
            <SourcePreviewPanel
              selected={selected}
              previewUrl={preview.url}
              previewError={preview.error}
              selectedPreviewKind={selectedKind}
              onOpen={() => void openPathQuietly(selected?.path)}
              onReveal={() => void revealPathQuietly(selected?.path)}
              onImport={() => {
                if (selected) void copyEntryIn(selected);
              }}
            />
          </aside>
        </div>
      </div>
      <EntryMenu
        menu={menu}
        checked={menu ? selectedPaths.has(menu.entry.path) : false}
        onClose={() => setMenu(null)}
        onOpen={(entry) => {
          if (entry.kind === "folder" || entry.kind === "drive") activateEntry(entry);
          else void openPathQuietly(entry.path);
        }}
        onReveal={(entry) => void revealPathQuietly(entry.path)}
        onCopyPath={(entry) => void copyTextQuietly(entry.path)}
        onToggle={(entry) => toggleSelection(entry)}
        onCopyIn={(entry) => {
          setIntakeOpen(true);
          void copyEntryIn(entry);
        }}
      />
    </div>
  );
}

export default FilesPage;
