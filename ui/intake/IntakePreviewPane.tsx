import { X } from "lucide-react";
import { openWorkingCopy, revealWorkingCopy } from "../api";
import { documentFrameSandbox } from "../frame";
import { previewElement, previewMediaType } from "./previewKind";
import type { IntakePreviewState } from "./useIntakePreview";

export interface IntakePreviewPaneProps {
  preview: IntakePreviewState | null;
  onClose: () => void;
}

function ignoreFailure(action: Promise<void>): void {
  action.catch(() => undefined);
}

function PreviewBody({ preview }: { preview: IntakePreviewState }) {
  const { framework, detail, url, error } = preview;
  const mediaType = previewMediaType(framework, detail);
  const element = previewElement(mediaType);
  return (
    <div className="space-y-4">
      <div className="min-w-0">
        <div className="line-clamp-2 font-semibold text-zinc-100">{framework.title}</div>
        <div className="truncate text-xs text-zinc-500" data-testid="intake-preview-path">
          {detail?.copy_path || framework.path}
        </div>
      </div>
      {error && (
        <div className="rounded-lg border border-red-800/60 bg-red-900/20 p-3 text-sm text-red-300" role="alert">
          {error}
        </div>
      )}
      {!error && element !== "none" && url && (
        <div className="overflow-hidden rounded-lg border border-zinc-800 bg-black/60">
          {element === "image" ? (
            <img src={url} alt={framework.title} className="mx-auto max-h-[30rem] w-auto object-contain" />
          ) : (
            <iframe
              src={url}
              title={framework.title}
              sandbox={documentFrameSandbox(mediaType === "application/pdf")}
              className="h-[30rem] w-full bg-white"
            />
          )}
        </div>
      )}
      {!error && element === "none" && (
        <p className="text-sm text-zinc-400">
          Inline preview is not available for this file type yet. You can still open or reveal the VELMO.RA copy.
        </p>
      )}
      <div className="flex flex-wrap gap-2">
        <button type="button" className="btn-primary" onClick={() => ignoreFailure(openWorkingCopy(framework))}>
          Open copy
        </button>
        <button type="button" className="btn-ghost" onClick={() => ignoreFailure(revealWorkingCopy(framework))}>
          Reveal copy
        </button>
      </div>
    </div>
  );
}

/** The right-hand pane that shows the stored working copy of a finished item. */
export function IntakePreviewPane({ preview, onClose }: IntakePreviewPaneProps) {
  return (
    <aside className="card min-h-[28rem] self-start p-5 lg:sticky lg:top-8" aria-label="Intake preview">
      <div className="mb-4 flex items-start justify-between gap-3">
        <div>
          <div className="section-title">Intake preview</div>
          <p className="text-xs text-zinc-400">Inspect the VELMO.RA working copy without touching the source file.</p>
        </div>
        {preview && (
          <button
            type="button"
            aria-label="Close preview"
            className="rounded-md p-1 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100"
            onClick={onClose}
          >
            <X aria-hidden className="h-4 w-4" />
          </button>
        )}
      </div>
      {!preview && (
        <div className="flex h-80 items-center justify-center rounded-lg border border-dashed border-zinc-700 text-center text-sm text-zinc-500">
          Preview a completed intake item here.
        </div>
      )}
      {preview?.loading && (
        <div className="flex h-80 items-center justify-center rounded-lg border border-zinc-800 text-sm text-zinc-400">
          Preparing preview...
        </div>
      )}
      {preview && !preview.loading && <PreviewBody preview={preview} />}
    </aside>
  );
}
