// The header's tools: roots, home, the scan toggle, the intake options, the view and the order.
import {
  ArrowUpDown,
  HardDrive,
  House,
  LayoutGrid,
  List,
  SlidersHorizontal,
  Table,
  type LucideIcon,
} from "lucide-react";
import { FILE_SORT_KEYS, isFileSortKey, type FileSortKey, type GroupMode, type SortDirection } from "./entryOrder";
import type { ViewMode } from "./viewPreferences";

export interface FilesToolbarProps {
  scan: boolean;
  intakeOpen: boolean;
  viewMode: ViewMode;
  sortKey: FileSortKey;
  sortDirection: SortDirection;
  groupMode: GroupMode;
  onRoots: () => void;
  onHome: () => void;
  onToggleScan: () => void;
  onToggleIntake: () => void;
  onViewMode: (mode: ViewMode) => void;
  onSortKey: (key: FileSortKey) => void;
  onFlipDirection: () => void;
  onFlipGroup: () => void;
}

const VIEW_BUTTONS: { mode: ViewMode; label: string; icon: LucideIcon }[] = [
  { mode: "table", label: "Table", icon: Table },
  { mode: "compact", label: "Compact", icon: List },
  { mode: "cards", label: "Cards", icon: LayoutGrid },
];

const TOOL = "btn-ghost px-3 py-1.5 text-xs";

export function FilesToolbar(props: FilesToolbarProps) {
  const ascending = props.sortDirection === "asc";
  const grouped = props.groupMode === "kind";
  return (
    <div className="flex flex-wrap items-center justify-end gap-2" role="toolbar" aria-label="Files tools">
      <button type="button" className={TOOL} onClick={props.onRoots}>
        <HardDrive aria-hidden className="h-4 w-4" />
        Roots
      </button>
      <button type="button" className={TOOL} onClick={props.onHome}>
        <House aria-hidden className="h-4 w-4" />
        Home
      </button>
      <button type="button" className={TOOL} onClick={props.onToggleScan} aria-pressed={props.scan}>
        {props.scan ? "Quick view" : "Cached scan"}
      </button>
      <button
        type="button"
        className={`${TOOL} ${props.intakeOpen ? "border-cyan-400/60 text-cyan-200" : ""}`}
        aria-pressed={props.intakeOpen}
        onClick={props.onToggleIntake}
      >
        <SlidersHorizontal aria-hidden className="h-4 w-4" />
        Intake options
      </button>
      <div className="flex overflow-hidden rounded-lg border border-zinc-800" role="group" aria-label="View">
        {VIEW_BUTTONS.map(({ mode, label, icon: Icon }) => (
          <button
            key={mode}
            type="button"
            title={`${label} view`}
            aria-pressed={props.viewMode === mode}
            className={`flex items-center gap-1.5 px-2.5 py-1.5 text-xs ${
              props.viewMode === mode ? "bg-cyan-500/15 text-cyan-100" : "text-zinc-400 hover:text-zinc-200"
            }`}
            onClick={() => props.onViewMode(mode)}
          >
            <Icon aria-hidden className="h-4 w-4" />
            {label}
          </button>
        ))}
      </div>
      <div className="flex items-center gap-2" role="group" aria-label="Order">
        <label className="sr-only" htmlFor="files-sort-key">
          Sort files
        </label>
        <select
          id="files-sort-key"
          title="Sort local files"
          className="input w-auto py-1.5 text-xs"
          value={props.sortKey}
          onChange={(event) => {
            if (isFileSortKey(event.target.value)) props.onSortKey(event.target.value);
          }}
        >
          {FILE_SORT_KEYS.map(({ key, label }) => (
            <option key={key} value={key}>
              {label}
            </option>
          ))}
        </select>
        <button
          type="button"
          className={TOOL}
          title={`Sort ${ascending ? "ascending" : "descending"}`}
          onClick={props.onFlipDirection}
        >
          <ArrowUpDown aria-hidden className="h-4 w-4" />
          {ascending ? "Asc" : "Desc"}
        </button>
        <button
          type="button"
          className={TOOL}
          title={grouped ? "Folders stay grouped before files" : "Files and folders share the same chronological sort"}
          onClick={props.onFlipGroup}
        >
          {grouped ? "Folders first" : "Chronological mix"}
        </button>
      </div>
    </div>
  );
}
