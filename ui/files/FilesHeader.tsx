// The page's heading beside its tools.
import { FilesToolbar } from "./FilesToolbar";
import type { FilesView } from "./useFilesView";

export interface FilesHeaderProps {
  view: FilesView;
  scan: boolean;
  intakeOpen: boolean;
  onRoots: () => void;
  onHome: () => void;
  onToggleScan: () => void;
  onToggleIntake: () => void;
}

export function FilesHeader({ view, ...tools }: FilesHeaderProps) {
  return (
    <header className="flex flex-wrap items-start justify-between gap-4">
      <div className="max-w-xl">
        <div className="text-[11px] uppercase tracking-[0.25em] text-cyan-300/80">Local source browser</div>
        <h1 className="mt-1 text-3xl font-semibold text-zinc-100">Files</h1>
        <p className="mt-2 text-sm text-zinc-400">
          Browse local storage, inspect useful file weight, and copy selected sources into VELM0.RA without changing the
          original.
        </p>
      </div>
      <FilesToolbar
        {...tools}
        viewMode={view.viewMode}
        sortKey={view.sortKey}
        sortDirection={view.sortDirection}
        groupMode={view.groupMode}
        onViewMode={view.setViewMode}
        onSortKey={view.setSortKey}
        onFlipDirection={view.flipDirection}
        onFlipGroup={view.flipGroup}
      />
    </header>
  );
}
