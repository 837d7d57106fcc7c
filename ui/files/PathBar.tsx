import { ArrowUp, LoaderCircle, RefreshCw, Search } from "lucide-react";

export interface PathBarProps {
  pathInput: string;
  canGoUp: boolean;
  loading: boolean;
  onPathInput: (value: string) => void;
  onUp: () => void;
  onOpen: () => void;
  onRefresh: () => void;
}

export function PathBar({ pathInput, canGoUp, loading, onPathInput, onUp, onOpen, onRefresh }: PathBarProps) {
  return (
    <div className="flex items-center gap-2">
      <button type="button" className="btn-ghost px-3" title="Up" aria-label="Up" disabled={!canGoUp} onClick={onUp}>
        <ArrowUp aria-hidden className="h-4 w-4" />
      </button>
      <div className="relative min-w-0 flex-1">
        <Search
          aria-hidden
          className="pointer-events-none absolute top-1/2 left-3 h-4 w-4 -translate-y-1/2 text-zinc-500"
        />
        <input
          className="input pl-9 font-mono text-sm"
          aria-label="Folder path"
          placeholder="Select a drive or paste a folder path"
          value={pathInput}
          onChange={(event) => onPathInput(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") onOpen();
          }}
        />
      </div>
      <button type="button" className="btn-primary" onClick={onOpen}>
        Open
      </button>
      <button type="button" className="btn-ghost px-3" title="Refresh" aria-label="Refresh" onClick={onRefresh}>
        {loading ? (
          <LoaderCircle aria-hidden className="h-4 w-4 animate-spin" />
        ) : (
          <RefreshCw aria-hidden className="h-4 w-4" />
        )}
      </button>
    </div>
  );
}
