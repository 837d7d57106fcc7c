// Pieces every listing view shares: the checkbox, the badges, the name button and the row events.
import type { MouseEvent } from "react";
import type { FileEntry } from "../api";

export interface EntryActions {
  /** A click on the row or card: highlight the entry and close the menu. */
  onSelect: (entry: FileEntry) => void;
  /** Open a folder or drive in the listing; highlight a file. */
  onActivate: (entry: FileEntry) => void;
  onOpenMenu: (entry: FileEntry, x: number, y: number) => void;
  onToggle: (entry: FileEntry, state?: boolean) => void;
  onCopyIn: (entry: FileEntry) => void;
}

/** The row or card's own events: click selects, right-click opens the menu, double-click opens. */
export function rowEvents(entry: FileEntry, actions: EntryActions) {
  return {
    onClick: () => actions.onSelect(entry),
    onDoubleClick: () => actions.onActivate(entry),
    onContextMenu: (event: MouseEvent) => {
      event.preventDefault();
      actions.onSelect(entry);
      actions.onOpenMenu(entry, event.clientX, event.clientY);
    },
  };
}

const stop = (event: MouseEvent) => event.stopPropagation();

export function EntryCheckbox({
  entry,
  checked,
  actions,
}: {
  entry: FileEntry;
  checked: boolean;
  actions: EntryActions;
}) {
  if (!entry.can_import) return <span aria-hidden className="inline-block h-4 w-4" />;
  return (
    <input
      type="checkbox"
      className="h-4 w-4 cursor-pointer accent-cyan-400"
      title="Select for VELM0.RA intake"
      aria-label={`Select ${entry.name} for VELM0.RA intake`}
      checked={checked}
      onClick={stop}
      onDoubleClick={stop}
      onChange={(event) => actions.onToggle(entry, event.target.checked)}
    />
  );
}

export function EntryName({
  entry,
  actions,
  className = "",
}: {
  entry: FileEntry;
  actions: EntryActions;
  className?: string;
}) {
  return (
    <button
      type="button"
      className={`min-w-0 text-left text-zinc-100 hover:text-cyan-200 ${className}`}
      title={entry.path}
      onClick={(event) => {
        event.stopPropagation();
        actions.onActivate(entry);
      }}
      onDoubleClick={stop}
    >
      {entry.name}
    </button>
  );
}

export function CopyInButton({
  entry,
  actions,
  className = "",
}: {
  entry: FileEntry;
  actions: EntryActions;
  className?: string;
}) {
  if (!entry.can_import) return null;
  return (
    <button
      type="button"
      className={`rounded-md border border-cyan-500/30 px-2 py-0.5 text-xs text-cyan-200 hover:bg-cyan-500/10 ${className}`}
      onClick={(event) => {
        event.stopPropagation();
        actions.onCopyIn(entry);
      }}
      onDoubleClick={stop}
    >
      Copy in
    </button>
  );
}

export function EntryBadges({ entry, withProblems }: { entry: FileEntry; withProblems: boolean }) {
  const errors = typeof entry.errors === "number" ? entry.errors : 0;
  return (
    <>
      {entry.cached && <span className="badge shrink-0 bg-cyan-500/15 text-cyan-200">cached</span>}
      {withProblems && entry.truncated && (
        <span className="badge shrink-0 bg-amber-500/15 text-amber-200">partial</span>
      )}
      {withProblems && errors > 0 && (
        <span className="badge shrink-0 bg-red-500/15 text-red-300">{`${errors} err`}</span>
      )}
    </>
  );
}

/** The bar's fill in per cent: the share of the parent, at most 100. */
export function percentFill(percent: number | null | undefined): number {
  return Math.min(100, typeof percent === "number" && percent > 0 ? percent : 0);
}

export function percentLabel(percent: number | null | undefined): string {
  return typeof percent === "number" && percent !== 0 ? `${percent.toFixed(1)}%` : "-";
}
