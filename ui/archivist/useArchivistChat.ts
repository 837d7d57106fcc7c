// One view's hold on the shared Archivist conversation. Every change runs the store's change
// cycle, so views that hold the hook at once, and other windows, show the same list.
import { useEffect, useMemo, useState } from "react";
import { useLatestRun, type ChatHistoryEntry } from "../api";
import { onWindowEvents } from "../platform";
import {
  ARCHIVIST_MEMORY_EVENT,
  ARCHIVIST_STORAGE_KEY,
  archivistOperations,
  loadArchivistTurns,
  toServerHistory,
  type ArchivistOperations,
  type ArchivistTurn,
} from "./archivistStore";

/** The browser's notice that another window changed local storage. */
const OTHER_WINDOW_STORAGE_EVENT = "storage";

export interface ArchivistChat extends ArchivistOperations {
  /** Oldest first. */
  turns: ArchivistTurn[];
  history: ChatHistoryEntry[];
  storageKey: string;
}

export function useArchivistChat(): ArchivistChat {
  const [turns, setTurns] = useState(loadArchivistTurns);
  const { mounted } = useLatestRun();

  useEffect(
    () =>
      onWindowEvents([ARCHIVIST_MEMORY_EVENT, OTHER_WINDOW_STORAGE_EVENT], () => {
        setTurns(loadArchivistTurns());
      }),
    [],
  );

  const operations = useMemo(
    () =>
      archivistOperations((shown) => {
        if (mounted()) setTurns(shown);
      }),
    [mounted],
  );
  const history = useMemo(() => toServerHistory(turns), [turns]);

  return useMemo(
    () => ({ ...operations, turns, history, storageKey: ARCHIVIST_STORAGE_KEY }),
    [operations, turns, history],
  );
}
