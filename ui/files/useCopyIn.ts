// The page's copy-in: the hints sent with an import, whether the intake options are open, the
// copy queue, and the ticked entries a "copy selected" takes in.
import { useCallback, useMemo, useState } from "react";
import type { FileEntry } from "../api";
import type { RestoredFiles } from "./filesSnapshot";
import { useCopyQueue } from "./useCopyQueue";

export function useCopyIn(
  restored: RestoredFiles | null,
  entries: readonly FileEntry[],
  selectedPaths: ReadonlySet<string>,
) {
  const [contextHint, setContextHint] = useState(restored?.contextHint ?? "");
  const [folderHint, setFolderHint] = useState(restored?.folderHint ?? "");
  const [intakeOpen, setIntakeOpen] = useState(restored?.intakeOpen ?? false);
  const copy = useCopyQueue(restored?.queue ?? [], { contextHint, folderHint });

  const toCopy = useMemo(
    () => entries.filter((entry) => entry.can_import && selectedPaths.has(entry.path)),
    [entries, selectedPaths],
  );
  const toCopyBytes = toCopy.reduce((total, entry) => total + (typeof entry.size === "number" ? entry.size : 0), 0);

  const { copyEntriesIn, copyEntryIn } = copy;
  const copySelectedIn = () => {
    if (toCopy.length === 0) return;
    setIntakeOpen(true);
    void copyEntriesIn(toCopy);
  };
  /** The entry menu's copy-in, which opens the intake options too. */
  const copyInFromMenu = useCallback(
    (entry: FileEntry) => {
      setIntakeOpen(true);
      void copyEntryIn(entry);
    },
    [copyEntryIn],
  );

  return {
    ...copy,
    contextHint,
    setContextHint,
    folderHint,
    setFolderHint,
    intakeOpen,
    setIntakeOpen,
    toCopy,
    toCopyBytes,
    copySelectedIn,
    copyInFromMenu,
  };
}

export type CopyIn = ReturnType<typeof useCopyIn>;
