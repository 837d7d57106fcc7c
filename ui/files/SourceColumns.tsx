// The listing beside the preview of the highlighted source.
import { openPathQuietly, revealPathQuietly, type FileEntry } from "../api";
import type { EntryActions } from "./entryParts";
import { ListingViews } from "./ListingViews";
import type { PreviewKind } from "./previewKind";
import { SourcePreviewPanel } from "./SourcePreviewPanel";
import type { SourcePreview } from "./useSourcePreview";
import type { ViewMode } from "./viewPreferences";

export interface SourceColumnsProps {
  viewMode: ViewMode;
  entries: readonly FileEntry[];
  loading: boolean;
  selected: FileEntry | null;
  checkedPaths: ReadonlySet<string>;
  actions: EntryActions;
  preview: SourcePreview;
  previewKind: PreviewKind;
  onImport: (entry: FileEntry) => void;
}

export function SourceColumns({ selected, preview, previewKind, onImport, ...listing }: SourceColumnsProps) {
  return (
    <div className="grid min-h-[18rem] gap-4 xl:grid-cols-[minmax(0,1.65fr)_minmax(480px,0.9fr)] 2xl:grid-cols-[minmax(0,1.75fr)_minmax(600px,1fr)]">
      <div className="velmora-panel min-w-0 overflow-hidden">
        <ListingViews
          viewMode={listing.viewMode}
          entries={listing.entries}
          loading={listing.loading}
          selectedPath={selected?.path ?? null}
          checkedPaths={listing.checkedPaths}
          actions={listing.actions}
        />
      </div>
      <aside className="hidden min-w-0 border-l border-cyan-500/20 pl-4 xl:block" aria-label="Source preview column">
        <SourcePreviewPanel
          selected={selected}
          previewUrl={preview.url}
          previewError={preview.error}
          selectedPreviewKind={previewKind}
          onOpen={() => void openPathQuietly(selected?.path)}
          onReveal={() => void revealPathQuietly(selected?.path)}
          onImport={() => {
            if (selected) onImport(selected);
          }}
        />
      </aside>
    </div>
  );
}
