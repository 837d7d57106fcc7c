// The left column of the main area: the sorted entries in the table, compact or cards view.
import { LoaderCircle } from "lucide-react";
import type { FileEntry } from "../api";
import { fileTypeIcon } from "./fileTypeIcon";
import { formatBytes, formatCount, formatDate } from "./formats";
import {
  CopyInButton,
  EntryBadges,
  EntryCheckbox,
  EntryName,
  percentFill,
  percentLabel,
  rowEvents,
  type EntryActions,
} from "./entryParts";
import type { ViewMode } from "./viewPreferences";

export interface ListingViewsProps {
  viewMode: ViewMode;
  entries: readonly FileEntry[];
  loading: boolean;
  selectedPath: string | null;
  checkedPaths: ReadonlySet<string>;
  actions: EntryActions;
}

const SELECTED = "bg-cyan-500/10";

const TABLE_COLUMNS = "grid-cols-[34px_minmax(320px,1fr)_110px_95px_95px_150px_145px_145px_120px]";

function TableView({ entries, selectedPath, checkedPaths, actions }: Omit<ListingViewsProps, "viewMode" | "loading">) {
  return (
    <div className="overflow-x-auto">
      <div className="min-w-[1040px]" role="table" aria-label="Folder entries">
        <div
          role="row"
          className={`grid ${TABLE_COLUMNS} items-center gap-2 border-b border-zinc-800 px-3 py-2 text-[11px] uppercase tracking-wide text-zinc-500`}
        >
          <span role="columnheader" />
          <span role="columnheader">Name</span>
          <span role="columnheader" className="text-right">
            Size
          </span>
          <span role="columnheader" className="text-right">
            Files
          </span>
          <span role="columnheader" className="text-right">
            Folders
          </span>
          <span role="columnheader">% Parent</span>
          <span role="columnheader">Created</span>
          <span role="columnheader">Modified</span>
          <span role="columnheader" className="text-right">
            Intake
          </span>
        </div>
        {entries.map((entry) => (
          <div
            key={entry.path}
            role="row"
            data-testid="files-entry"
            data-path={entry.path}
            aria-selected={entry.path === selectedPath}
            className={`grid ${TABLE_COLUMNS} cursor-default items-center gap-2 border-b border-zinc-800/60 px-3 py-1.5 text-sm hover:bg-zinc-800/40 ${entry.path === selectedPath ? SELECTED : ""}`}
            {...rowEvents(entry, actions)}
          >
            <span role="cell" className="flex items-center">
              <EntryCheckbox entry={entry} checked={checkedPaths.has(entry.path)} actions={actions} />
            </span>
            <span role="cell" className="flex min-w-0 items-center gap-2">
              {fileTypeIcon(entry)}
              <EntryName entry={entry} actions={actions} className="truncate" />
              <EntryBadges entry={entry} withProblems />
            </span>
            <span role="cell" className="text-right font-mono text-xs text-zinc-300">
              {formatBytes(entry.size)}
            </span>
            <span role="cell" className="text-right text-zinc-400">
              {formatCount(entry.file_count)}
            </span>
            <span role="cell" className="text-right text-zinc-400">
              {formatCount(entry.folder_count)}
            </span>
            <span role="cell" className="flex items-center gap-2">
              <span className="h-1.5 flex-1 overflow-hidden rounded-full bg-zinc-800">
                <span
                  className="block h-full rounded-full bg-cyan-400/70"
                  style={{ width: `${percentFill(entry.percent_of_parent)}%` }}
                />
              </span>
              <span className="w-12 text-right text-xs text-zinc-400">{percentLabel(entry.percent_of_parent)}</span>
            </span>
            <span role="cell" className="text-xs text-zinc-400">
              {formatDate(entry.created_at)}
            </span>
            <span role="cell" className="text-xs text-zinc-400">
              {formatDate(entry.modified_at)}
            </span>
            <span role="cell" className="text-right">
              {entry.can_import ? (
                <CopyInButton entry={entry} actions={actions} />
              ) : (
                <span className="text-xs text-zinc-600">Open</span>
              )}
            </span>
          </div>
        ))}
      </div>
    </div>
  );
}

function CompactView({
  entries,
  selectedPath,
  checkedPaths,
  actions,
}: Omit<ListingViewsProps, "viewMode" | "loading">) {
  return (
    <ul className="divide-y divide-zinc-800/70" aria-label="Folder entries">
      {entries.map((entry) => (
        <li
          key={entry.path}
          data-testid="files-entry"
          data-path={entry.path}
          aria-selected={entry.path === selectedPath}
          className={`group relative flex items-center gap-2.5 px-3 py-1.5 text-sm hover:bg-zinc-800/40 ${entry.path === selectedPath ? SELECTED : ""}`}
          {...rowEvents(entry, actions)}
        >
          <EntryCheckbox entry={entry} checked={checkedPaths.has(entry.path)} actions={actions} />
          {fileTypeIcon(entry)}
          <EntryName entry={entry} actions={actions} className="flex-1 truncate" />
          <span className="hidden shrink-0 text-right font-mono text-xs text-zinc-300 sm:inline">
            {formatBytes(entry.size)}
          </span>
          <span className="hidden shrink-0 text-right text-xs text-zinc-500 lg:inline">{`${formatCount(entry.file_count)} files`}</span>
          <span className="hidden shrink-0 text-xs text-zinc-500 lg:inline">{`Created ${formatDate(entry.created_at)}`}</span>
          <span className="hidden shrink-0 text-xs text-zinc-500 xl:inline">{`Modified ${formatDate(entry.modified_at)}`}</span>
          <EntryBadges entry={entry} withProblems={false} />
          <CopyInButton
            entry={entry}
            actions={actions}
            className="absolute right-2 hidden bg-zinc-950 shadow-lg shadow-black/60 group-hover:block"
          />
        </li>
      ))}
    </ul>
  );
}

function CardsView({ entries, selectedPath, checkedPaths, actions }: Omit<ListingViewsProps, "viewMode" | "loading">) {
  return (
    <div className="grid grid-cols-1 gap-3 p-3 sm:grid-cols-2 xl:grid-cols-3 2xl:grid-cols-4">
      {entries.map((entry) => {
        const isSelected = entry.path === selectedPath;
        return (
          <div
            key={entry.path}
            data-testid="files-entry"
            data-path={entry.path}
            aria-selected={isSelected}
            className={`flex flex-col gap-3 rounded-xl border p-3 text-sm transition-transform hover:-translate-y-0.5 ${
              isSelected ? "border-cyan-400/60 bg-cyan-500/10" : "border-zinc-800 bg-zinc-900/60"
            }`}
            {...rowEvents(entry, actions)}
          >
            <div className="flex items-start gap-3">
              <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-lg border border-zinc-800 bg-zinc-950">
                {fileTypeIcon(entry)}
              </span>
              <div className="min-w-0 flex-1">
                <EntryName
                  entry={entry}
                  actions={actions}
                  className="line-clamp-2 font-medium [overflow-wrap:anywhere]"
                />
                <div className="text-[10px] uppercase tracking-wide text-zinc-500">{entry.kind}</div>
              </div>
              <EntryCheckbox entry={entry} checked={checkedPaths.has(entry.path)} actions={actions} />
            </div>
            <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-0.5 text-xs">
              <dt className="text-zinc-500">Size</dt>
              <dd className="text-right font-mono text-zinc-300">{formatBytes(entry.size)}</dd>
              <dt className="text-zinc-500">Contents</dt>
              <dd className="text-right text-zinc-300">{`${formatCount(entry.file_count)} files / ${formatCount(entry.folder_count)} folders`}</dd>
              <dt className="text-zinc-500">Created</dt>
              <dd className="text-right text-zinc-300">{formatDate(entry.created_at)}</dd>
              <dt className="text-zinc-500">Modified</dt>
              <dd className="text-right text-zinc-300">{formatDate(entry.modified_at)}</dd>
            </dl>
            <div className="h-1 overflow-hidden rounded-full bg-zinc-800">
              <div
                className="h-full rounded-full bg-cyan-400/70"
                style={{ width: `${percentFill(entry.percent_of_parent)}%` }}
              />
            </div>
            <div className="flex flex-wrap items-center gap-1.5">
              <EntryBadges entry={entry} withProblems />
              <CopyInButton entry={entry} actions={actions} className="ml-auto" />
            </div>
          </div>
        );
      })}
    </div>
  );
}

export function ListingViews({ viewMode, entries, loading, ...rest }: ListingViewsProps) {
  if (loading) {
    return (
      <div className="flex items-center gap-2 p-6 text-sm text-zinc-400">
        <LoaderCircle aria-hidden className="h-4 w-4 animate-spin text-cyan-300" />
        Reading folder...
      </div>
    );
  }
  if (entries.length === 0) return <div className="p-6 text-sm text-zinc-500">No readable entries here.</div>;
  if (viewMode === "compact") return <CompactView entries={entries} {...rest} />;
  if (viewMode === "cards") return <CardsView entries={entries} {...rest} />;
  return <TableView entries={entries} {...rest} />;
}
