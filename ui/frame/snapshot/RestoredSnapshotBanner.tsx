import type { PageSnapshotMeta } from "./pageSnapshot";
import { snapshotAgeText } from "./pageSnapshot";

export interface RestoredSnapshotBannerProps {
  meta: PageSnapshotMeta | null;
  onRefresh: () => void;
  onClear: () => void;
}

/** Tells the user that the page came back from its snapshot; its age is fixed at render time. */
export function RestoredSnapshotBanner({ meta, onRefresh, onClear }: RestoredSnapshotBannerProps) {
  if (!meta) return null;
  return (
    <div
      role="status"
      className="mb-3 flex flex-wrap items-center justify-between gap-2 rounded-xl border border-cyan-500/20 bg-cyan-500/5 px-3 py-2 text-xs text-cyan-100"
    >
      <span>Restored from {snapshotAgeText(meta.savedAt)}.</span>
      <span className="flex items-center gap-2">
        <button type="button" className="text-cyan-200 underline-offset-4 hover:underline" onClick={onRefresh}>
          Refresh
        </button>
        <button
          type="button"
          className="text-zinc-400 underline-offset-4 hover:text-zinc-200 hover:underline"
          onClick={onClear}
        >
          Clear
        </button>
      </span>
    </div>
  );
}
