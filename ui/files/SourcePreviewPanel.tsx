// The side column's look at a local source, without importing or changing it.
import { CopyPlus, ExternalLink, FolderOpen, LoaderCircle } from "lucide-react";
import type { FileEntry } from "../api";
import { fileTypeIcon } from "./fileTypeIcon";
import { formatBytes, formatCount, formatDate } from "./formats";
import { PreviewMedia } from "./PreviewMedia";
import type { PreviewKind } from "./previewKind";

export interface SourcePreviewPanelProps {
  selected: FileEntry | null;
  previewUrl: string | null;
  previewError: string | null;
  selectedPreviewKind: PreviewKind;
  onOpen: () => void;
  onReveal: () => void;
  onImport: () => void;
}

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <div className="min-w-0 rounded-lg border border-zinc-800 bg-zinc-950/60 px-3 py-2">
      <div className="text-[10px] uppercase tracking-wide text-zinc-500">{label}</div>
      <div className="truncate text-sm text-zinc-200" title={value}>
        {value}
      </div>
    </div>
  );
}

function PreviewArea({ selected, previewUrl, previewError, selectedPreviewKind: kind }: SourcePreviewPanelProps) {
  if (!selected) return null;
  if (selected.kind !== "file") {
    return (
      <p className="text-sm text-zinc-400">Folders and drives can be opened or scanned; previews are file-only.</p>
    );
  }
  if (previewError) return <p className="text-sm text-red-400">{previewError}</p>;
  if (kind === "metadata") {
    return (
      <div className="space-y-1 text-sm text-zinc-300">
        <p>
          <span className="text-zinc-500">Preview:</span> Metadata only for this source type.
        </p>
        <p>
          <span className="text-zinc-500">Files:</span> {formatCount(selected.file_count)}
        </p>
        <p>
          <span className="text-zinc-500">Folders:</span> {formatCount(selected.folder_count)}
        </p>
      </div>
    );
  }
  if (!previewUrl) {
    return (
      <div className="flex items-center gap-2 text-sm text-zinc-400">
        <LoaderCircle aria-hidden className="h-4 w-4 animate-spin text-cyan-300" />
        Preparing preview...
      </div>
    );
  }
  return <PreviewMedia kind={kind} url={previewUrl} name={selected.name} size="panel" />;
}

export function SourcePreviewPanel(props: SourcePreviewPanelProps) {
  const { selected, onOpen, onReveal, onImport } = props;
  if (!selected) {
    return (
      <section
        aria-label="Source preview"
        className="velmora-panel flex min-h-[36rem] flex-col items-center justify-center gap-2 p-6 text-center"
      >
        <div className="text-[11px] uppercase tracking-[0.2em] text-zinc-500">Source preview</div>
        <p className="max-w-sm text-sm text-zinc-400">
          Select a file to inspect it without importing or changing the original.
        </p>
      </section>
    );
  }
  return (
    <section aria-label="Source preview" className="velmora-panel flex min-h-[36rem] flex-col gap-4 p-4">
      <div className="text-[11px] uppercase tracking-[0.2em] text-zinc-500">Source preview</div>
      <div className="flex items-start gap-3">
        <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-lg border border-zinc-800 bg-zinc-950">
          {fileTypeIcon(selected)}
        </span>
        <div className="min-w-0">
          <div className="line-clamp-2 font-semibold [overflow-wrap:anywhere] text-zinc-100">{selected.name}</div>
          <div className="truncate font-mono text-xs text-zinc-500" title={selected.path}>
            {selected.path}
          </div>
        </div>
      </div>
      <div className="flex flex-wrap gap-2">
        <button type="button" className="btn-ghost text-xs" onClick={onOpen}>
          <ExternalLink aria-hidden className="h-3.5 w-3.5" />
          Open
        </button>
        <button type="button" className="btn-ghost text-xs" onClick={onReveal}>
          <FolderOpen aria-hidden className="h-3.5 w-3.5" />
          Reveal
        </button>
        {selected.can_import && (
          <button type="button" className="btn-primary text-xs" onClick={onImport}>
            <CopyPlus aria-hidden className="h-3.5 w-3.5" />
            Copy in
          </button>
        )}
      </div>
      <div className="grid grid-cols-2 gap-2">
        <Fact label="Type" value={selected.mime_type || selected.extension || selected.kind} />
        <Fact label="Size" value={formatBytes(selected.size)} />
        <Fact label="Created" value={formatDate(selected.created_at)} />
        <Fact label="Modified" value={formatDate(selected.modified_at)} />
      </div>
      <div
        className="min-h-[28rem] overflow-hidden rounded-lg border border-zinc-800 bg-zinc-950/50 p-2"
        data-testid="source-preview-area"
      >
        <PreviewArea {...props} />
      </div>
    </section>
  );
}
