// The intake options: the two hints sent with every copy, the highlighted entry's bar, its inline
// preview and the copy queue.
import { CopyPlus, ExternalLink, FolderOpen, LoaderCircle } from "lucide-react";
import type { FileEntry } from "../api";
import { IntakeJobCard } from "../intake";
import type { CopyQueueItem } from "./copyQueue";
import { fileTypeIcon } from "./fileTypeIcon";
import { formatBytes, formatDate } from "./formats";
import { PreviewMedia } from "./PreviewMedia";
import type { PreviewKind } from "./previewKind";

export interface IntakeOptionsPanelProps {
  contextHint: string;
  folderHint: string;
  onContextHint: (value: string) => void;
  onFolderHint: (value: string) => void;
  selected: FileEntry | null;
  previewKind: PreviewKind;
  previewUrl: string | null;
  previewError: string | null;
  queue: readonly CopyQueueItem[];
  onCopyIn: (entry: FileEntry) => void;
  onActivate: (entry: FileEntry) => void;
  onOpenPath: (path: string) => void;
  onRevealPath: (path: string) => void;
  onClearDone: () => void;
}

function InlinePreview({
  entry,
  kind,
  url,
  error,
  onOpenPath,
  onRevealPath,
}: {
  entry: FileEntry;
  kind: PreviewKind;
  url: string | null;
  error: string | null;
  onOpenPath: (path: string) => void;
  onRevealPath: (path: string) => void;
}) {
  let body;
  if (error) body = <p className="p-3 text-sm text-red-400">{error}</p>;
  else if (kind === "metadata") {
    body = (
      <dl className="grid grid-cols-2 gap-2 p-3 text-sm text-zinc-300">
        <div>
          <dt className="inline text-zinc-500">Type:</dt>{" "}
          <dd className="inline">{entry.mime_type || entry.extension || "unknown"}</dd>
        </div>
        <div>
          <dt className="inline text-zinc-500">Size:</dt> <dd className="inline">{formatBytes(entry.size)}</dd>
        </div>
        <div>
          <dt className="inline text-zinc-500">Created:</dt> <dd className="inline">{formatDate(entry.created_at)}</dd>
        </div>
        <div>
          <dt className="inline text-zinc-500">Modified:</dt>{" "}
          <dd className="inline">{formatDate(entry.modified_at)}</dd>
        </div>
      </dl>
    );
  } else if (url) body = <PreviewMedia kind={kind} url={url} name={entry.name} size="inline" />;
  else {
    body = (
      <div className="flex items-center gap-2 p-3 text-sm text-zinc-400">
        <LoaderCircle aria-hidden className="h-4 w-4 animate-spin text-cyan-300" />
        Preparing preview...
      </div>
    );
  }
  return (
    <div className="space-y-2" data-testid="inline-preview">
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div>
          <div className="text-[11px] uppercase tracking-[0.2em] text-zinc-500">Preview</div>
          <p className="text-xs text-zinc-400">
            Read-only source inspection. Copying into VELM0.RA creates a working artifact; the original stays untouched.
          </p>
        </div>
        <div className="flex gap-2">
          <button type="button" className="btn-ghost text-xs" onClick={() => onOpenPath(entry.path)}>
            <ExternalLink aria-hidden className="h-3.5 w-3.5" />
            Open
          </button>
          <button type="button" className="btn-ghost text-xs" onClick={() => onRevealPath(entry.path)}>
            <FolderOpen aria-hidden className="h-3.5 w-3.5" />
            Reveal
          </button>
        </div>
      </div>
      <div className="max-h-[30rem] overflow-hidden rounded-lg border border-zinc-800 bg-zinc-950/60">{body}</div>
    </div>
  );
}

export function IntakeOptionsPanel(props: IntakeOptionsPanelProps) {
  const { selected, queue } = props;
  return (
    <section aria-label="Intake options" className="velmora-panel space-y-4 p-4">
      <div className="grid gap-4 xl:grid-cols-[1fr_1fr_1.2fr]">
        <div>
          <div className="text-sm font-semibold text-zinc-100">Intake meaning</div>
          <p className="mt-1 text-xs text-zinc-400">
            VELM0.RA stores a copied artifact with sidecar meaning. The source file remains untouched.
          </p>
        </div>
        <div>
          <label className="label" htmlFor="files-context-hint">
            Context hint
          </label>
          <input
            id="files-context-hint"
            className="input"
            placeholder="Example: case evidence, research corpus"
            value={props.contextHint}
            onChange={(event) => props.onContextHint(event.target.value)}
          />
        </div>
        <div>
          <label className="label" htmlFor="files-folder-hint">
            Folder override
          </label>
          <input
            id="files-folder-hint"
            className="input"
            placeholder="Example: legal/evidence"
            value={props.folderHint}
            onChange={(event) => props.onFolderHint(event.target.value)}
          />
        </div>
      </div>
      <div className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-zinc-800 bg-zinc-950/50 p-3">
        {selected ? (
          <div className="flex min-w-0 items-center gap-3">
            {fileTypeIcon(selected)}
            <div className="min-w-0">
              <div className="font-semibold text-zinc-100">{selected.name}</div>
              <div className="font-mono text-xs break-all text-zinc-500">{selected.path}</div>
            </div>
          </div>
        ) : (
          <p className="text-sm text-zinc-400">Select a file or folder to preview intake actions.</p>
        )}
        {selected &&
          (selected.can_import ? (
            <button type="button" className="btn-primary" onClick={() => props.onCopyIn(selected)}>
              <CopyPlus aria-hidden className="h-4 w-4" />
              Copy into VELM0.RA
            </button>
          ) : (
            <button type="button" className="btn-primary" onClick={() => props.onActivate(selected)}>
              <FolderOpen aria-hidden className="h-4 w-4" />
              Open folder
            </button>
          ))}
      </div>
      {selected?.kind === "file" && (
        <InlinePreview
          entry={selected}
          kind={props.previewKind}
          url={props.previewUrl}
          error={props.previewError}
          onOpenPath={props.onOpenPath}
          onRevealPath={props.onRevealPath}
        />
      )}
      {queue.length > 0 && (
        <div className="space-y-2">
          <div className="flex items-center justify-between">
            <h2 className="section-title">Copy queue</h2>
            <button type="button" className="btn-ghost text-xs" onClick={props.onClearDone}>
              Clear done
            </button>
          </div>
          <div className="grid gap-2 xl:grid-cols-2">
            {queue.map((item) => (
              <div key={item.path} data-testid="copy-queue-item" data-path={item.path}>
                <IntakeJobCard job={item.job} filename={item.name} />
              </div>
            ))}
          </div>
        </div>
      )}
    </section>
  );
}
