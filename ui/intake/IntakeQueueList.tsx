import { ExternalLink, Eye, FolderOpen, X } from "lucide-react";
import { openWorkingCopy, revealWorkingCopy, type FrameworkRecord } from "../api";
import type { DropQueueItem } from "./dropQueue";
import { IntakeJobCard } from "./IntakeJobCard";

export interface IntakeQueueListProps {
  queue: DropQueueItem[];
  onRemove: (localId: string) => void;
  onClearDone: () => void;
  onPreview: (framework: FrameworkRecord) => void;
}

function ignoreFailure(action: Promise<void>): void {
  action.catch(() => undefined);
}

const SMALL_BUTTON =
  "inline-flex items-center gap-1.5 rounded-md border px-2.5 py-1 text-xs transition-colors duration-150";

function QueueEntry({
  item,
  onRemove,
  onPreview,
}: { item: DropQueueItem } & Omit<IntakeQueueListProps, "queue" | "onClearDone">) {
  const result = item.job?.status === "done" ? item.job.result : null;
  return (
    <li className="relative" data-testid="intake-queue-entry">
      <button
        type="button"
        aria-label={`Remove ${item.name}`}
        className="absolute right-2 top-2 z-10 rounded-md p-1 text-zinc-500 hover:bg-zinc-800 hover:text-zinc-200"
        onClick={() => onRemove(item.localId)}
      >
        <X aria-hidden className="h-3.5 w-3.5" />
      </button>
      <IntakeJobCard job={item.job} filename={item.name} />
      {item.restored && item.needsRefresh && (
        <div className="mt-2 rounded-lg border border-amber-500/20 bg-amber-500/5 px-3 py-2 text-xs text-amber-200">
          This in-progress job is from an older session. Re-drop the file or refresh intake if it still matters.
        </div>
      )}
      {result && (
        <div className="mt-2 flex flex-wrap gap-2">
          <button
            type="button"
            className={`${SMALL_BUTTON} border-cyan-400/25 text-cyan-200 hover:bg-cyan-400/10`}
            onClick={() => onPreview(result)}
          >
            <Eye aria-hidden className="h-3.5 w-3.5" />
            Preview copy
          </button>
          <button
            type="button"
            className={`${SMALL_BUTTON} border-zinc-700 text-zinc-300 hover:bg-zinc-800`}
            onClick={() => ignoreFailure(openWorkingCopy(result))}
          >
            <ExternalLink aria-hidden className="h-3.5 w-3.5" />
            Open
          </button>
          <button
            type="button"
            className={`${SMALL_BUTTON} border-zinc-700 text-zinc-300 hover:bg-zinc-800`}
            onClick={() => ignoreFailure(revealWorkingCopy(result))}
          >
            <FolderOpen aria-hidden className="h-3.5 w-3.5" />
            Reveal
          </button>
        </div>
      )}
    </li>
  );
}

/** "Processing queue": one entry per dropped file, oldest first. */
export function IntakeQueueList({ queue, onRemove, onClearDone, onPreview }: IntakeQueueListProps) {
  if (queue.length === 0) return null;
  return (
    <section>
      <div className="mb-3 flex items-center justify-between">
        <div className="section-title mb-0">Processing queue</div>
        <button type="button" className="btn-ghost" onClick={onClearDone}>
          Clear done
        </button>
      </div>
      <ul className="space-y-3">
        {queue.map((item, index) => (
          <QueueEntry key={`${index}:${item.localId}`} item={item} onRemove={onRemove} onPreview={onPreview} />
        ))}
      </ul>
    </section>
  );
}
