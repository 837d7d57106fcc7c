// The Files page's snapshot at work: the start it restores, the first listing and scroll position
// it brings back, and the writes that follow every change.
import { useCallback, useEffect, useRef, type UIEvent } from "react";
import { readPageSnapshot, writePageSnapshot, type PageSnapshotMeta } from "../frame";
import {
  FILES_SNAPSHOT_KEY,
  FILES_SNAPSHOT_ROUTE,
  FILES_SNAPSHOT_SAVE_DELAY_MS,
  FILES_SNAPSHOT_TTL_MS,
  buildFilesSnapshot,
  restoreFilesSnapshot,
  type FilesSnapshotInput,
  type RestoredFiles,
} from "./filesSnapshot";
import { useDebouncedSave } from "./useDebouncedSave";
import type { ReadOptions } from "./useFilesBrowser";

export interface FilesStart {
  restored: RestoredFiles | null;
  meta: PageSnapshotMeta | null;
}

export function readFilesStart(): FilesStart {
  const read = readPageSnapshot<unknown>(FILES_SNAPSHOT_KEY, FILES_SNAPSHOT_ROUTE);
  const restored = read.payload !== null && read.meta ? restoreFilesSnapshot(read.payload) : null;
  return { restored, meta: restored ? read.meta : null };
}

/** The scroll position of the page, and the saved one, kept until the restore read has placed it. */
export function useScrollKeeper(saved: number | null) {
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const scrollTop = useRef(0);
  const pendingScroll = useRef<number | null>(saved);

  const onScroll = useCallback((event: UIEvent<HTMLDivElement>) => {
    scrollTop.current = event.currentTarget.scrollTop;
  }, []);
  const placeSaved = useCallback(() => {
    const position = pendingScroll.current ?? 0;
    pendingScroll.current = null;
    if (scrollRef.current) scrollRef.current.scrollTop = position;
    scrollTop.current = position;
  }, []);
  const position = useCallback(() => pendingScroll.current ?? scrollTop.current, []);

  return { scrollRef, onScroll, placeSaved, position };
}

/** The first listing: the restored folder with its highlighted entry and ticks, or the roots. */
export function useFirstListing(
  restored: RestoredFiles | null,
  browseTo: (path: string | null, scan: boolean, options: ReadOptions) => Promise<void>,
  placeSavedScroll: () => void,
) {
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
      frame = requestAnimationFrame(placeSavedScroll);
    });
    return () => cancelAnimationFrame(frame);
  }, [restored, browseTo, placeSavedScroll]);
}

/**
 * Writes the snapshot a while after the last change of the page's state; the scroll position goes
 * with it but is no change of its own.
 */
export function useFilesSnapshotWriter(
  state: Omit<FilesSnapshotInput, "scrollTop">,
  scrollTop: () => number,
  libraryRoot: string | undefined,
) {
  return useDebouncedSave(
    () =>
      writePageSnapshot(
        FILES_SNAPSHOT_KEY,
        FILES_SNAPSHOT_ROUTE,
        FILES_SNAPSHOT_TTL_MS,
        buildFilesSnapshot({ ...state, scrollTop: scrollTop() }),
        libraryRoot,
      ),
    FILES_SNAPSHOT_SAVE_DELAY_MS,
    [libraryRoot, ...Object.values(state)],
  );
}
