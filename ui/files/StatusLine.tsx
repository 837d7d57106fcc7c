import { CopyPlus } from "lucide-react";
import type { FileEntry, FolderListing } from "../api";
import { formatBytes } from "./formats";

export interface StatusLineProps {
  scan: boolean;
  listing: FolderListing | null;
  selected: FileEntry | null;
  queueLength: number;
  toCopy: readonly FileEntry[];
  toCopyBytes: number;
  copyDisabled: boolean;
  listingError: string | null;
  onCopySelected: () => void;
}

export function StatusLine(props: StatusLineProps) {
  const { scan, listing, selected, queueLength, toCopy, listingError } = props;
  return (
    <div
      className="flex min-h-8 flex-wrap items-center gap-x-4 gap-y-1 text-xs text-zinc-400"
      data-testid="files-status"
    >
      {scan && (
        <span>
          {`Cached scan active - ${listing?.cache?.entries ?? 0} folder summaries tracked - ${
            listing?.cache?.updated ? "updated this pass" : "reused where possible"
          }`}
        </span>
      )}
      {selected && <span>{`Selected: ${selected.name} - ${formatBytes(selected.size)}`}</span>}
      {queueLength > 0 && <span>{`Copy queue: ${queueLength}`}</span>}
      {toCopy.length > 0 && (
        <span className="flex items-center gap-2">
          {`Selected: ${toCopy.length} file(s) - ${formatBytes(props.toCopyBytes)}`}
          <button
            type="button"
            className="btn-primary px-3 py-1 text-xs"
            disabled={props.copyDisabled}
            onClick={props.onCopySelected}
          >
            <CopyPlus aria-hidden className="h-3.5 w-3.5" />
            Copy selected
          </button>
        </span>
      )}
      {listingError && (
        <span role="alert" className="text-red-400">
          {listingError}
        </span>
      )}
    </div>
  );
}
