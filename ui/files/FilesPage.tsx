// The Files page: a read-only browser of local folders with their weight, source previews and a
// copy-in queue. It never changes the user's files.
import { useMemo, useState } from "react";
import { copyTextQuietly, openPathQuietly, revealPathQuietly } from "../api";
import { RestoredSnapshotBanner, clearPageSnapshot } from "../frame";
import { EntryMenu } from "./EntryMenu";
import { sortEntries } from "./entryOrder";
import { FilesHeader } from "./FilesHeader";
import { FolderBars } from "./FolderBars";
import { FILES_SNAPSHOT_KEY } from "./filesSnapshot";
import { IntakeOptionsPanel } from "./IntakeOptionsPanel";
import { previewKind } from "./previewKind";
import { SourceColumns } from "./SourceColumns";
import { useCopyIn } from "./useCopyIn";
import { isFolder, useEntryActions, useFilesBrowser } from "./useFilesBrowser";
import { readFilesStart, useFilesSnapshotWriter, useFirstListing, useScrollKeeper } from "./useFilesSnapshot";
import { useFilesView } from "./useFilesView";
import { useSourcePreview } from "./useSourcePreview";

export function FilesPage() {
  const [start] = useState(readFilesStart);
  const { restored } = start;
  const [restoredMeta, setRestoredMeta] = useState(start.meta);
  const view = useFilesView(restored);
  const [scan, setScan] = useState(restored?.scan ?? false);

  const browser = useFilesBrowser({
    currentPath: restored?.currentPath ?? "",
    pathInput: restored?.pathInput ?? "",
    selectedPaths: restored?.selectedPaths ?? [],
  });
  const { listing, currentPath, pathInput, selected, selectedPaths, menu, loading, browseTo } = browser;
  const preview = useSourcePreview(selected);
  const selectedKind = previewKind(selected);
  const scroll = useScrollKeeper(restored ? restored.scrollTop : null);
  useFirstListing(restored, browseTo, scroll.placeSaved);

  const { sortKey, sortDirection, groupMode, pinnedPlaces, setPinnedPlaces } = view;
  const entries = useMemo(
    () => sortEntries(listing?.entries ?? [], sortKey, sortDirection, groupMode),
    [listing, sortKey, sortDirection, groupMode],
  );
  const copy = useCopyIn(restored, entries, selectedPaths);
  const { contextHint, folderHint, intakeOpen, setIntakeOpen, copyEntryIn } = copy;

  const { cancel: cancelSave } = useFilesSnapshotWriter(
    {
      currentPath,
      pathInput,
      scan,
      contextHint,
      folderHint,
      queue: copy.queue,
      intakeOpen,
      selectedPaths,
      selectedPath: selected?.path ?? null,
      viewMode: view.viewMode,
      sortKey,
      sortDirection,
      groupMode,
      pinnedPlaces,
    },
    scroll.position,
    listing?.library_root ?? undefined,
  );

  const { setMenu, toggleSelection } = browser;
  const { activateEntry, actions } = useEntryActions(browser, scan, copyEntryIn);

  const toggleScan = () => {
    const next = !scan;
    setScan(next);
    void browseTo(currentPath, next);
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
      ref={scroll.scrollRef}
      className="h-full overflow-y-auto"
      onScroll={scroll.onScroll}
      onClick={() => setMenu(null)}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div className="mx-auto max-w-[120rem] space-y-4 p-6">
        <RestoredSnapshotBanner meta={restoredMeta} onRefresh={refreshFromBanner} onClear={clearSnapshot} />
        <FilesHeader
          view={view}
          scan={scan}
          intakeOpen={intakeOpen}
          onRoots={() => void browseTo(null, scan)}
          onHome={() => void browseTo(listing?.home_path ?? null, scan)}
          onToggleScan={toggleScan}
          onToggleIntake={() => setIntakeOpen((open) => !open)}
        />
        <FolderBars browser={browser} scan={scan} copy={copy} pins={pinnedPlaces} onPins={setPinnedPlaces} />
        {intakeOpen && (
          <IntakeOptionsPanel
            contextHint={contextHint}
            folderHint={folderHint}
            onContextHint={copy.setContextHint}
            onFolderHint={copy.setFolderHint}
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
        <SourceColumns
          viewMode={view.viewMode}
          entries={entries}
          loading={loading}
          selected={selected}
          checkedPaths={selectedPaths}
          actions={actions}
          preview={preview}
          previewKind={selectedKind}
          onImport={(entry) => void copyEntryIn(entry)}
        />
      </div>
      <EntryMenu
        menu={menu}
        checked={menu ? selectedPaths.has(menu.entry.path) : false}
        onClose={() => setMenu(null)}
        onOpen={(entry) => {
          if (isFolder(entry)) activateEntry(entry);
          else void openPathQuietly(entry.path);
        }}
        onReveal={(entry) => void revealPathQuietly(entry.path)}
        onCopyPath={(entry) => void copyTextQuietly(entry.path)}
        onToggle={(entry) => toggleSelection(entry)}
        onCopyIn={copy.copyInFromMenu}
      />
    </div>
  );
}

export default FilesPage;
