import { Star, X } from "lucide-react";
import { isPinned, type QuickPlace } from "./quickPlaces";

export interface QuickPlacesStripProps {
  places: readonly QuickPlace[];
  pins: readonly string[];
  canPin: boolean;
  onPin: () => void;
  onPlace: (path: string) => void;
  onRemovePin: (path: string) => void;
}

export function QuickPlacesStrip({ places, pins, canPin, onPin, onPlace, onRemovePin }: QuickPlacesStripProps) {
  return (
    <section aria-label="Quick places" className="space-y-2">
      <div className="flex items-center justify-between">
        <h2 className="section-title">Quick places</h2>
        <button
          type="button"
          className="btn-ghost px-3 py-1 text-xs"
          title="Pin the current folder"
          disabled={!canPin}
          onClick={onPin}
        >
          <Star aria-hidden className="h-3.5 w-3.5" />
          Pin current
        </button>
      </div>
      <div className="flex gap-2 overflow-x-auto pb-1">
        {places.map((place) => (
          <div key={place.path} className="group relative shrink-0" data-testid="quick-place">
            <button
              type="button"
              title={place.path}
              className="flex max-w-[16rem] flex-col items-start rounded-lg border border-zinc-800 bg-zinc-900/70 px-3 py-2 text-left hover:border-cyan-500/40"
              onClick={() => onPlace(place.path)}
            >
              <span className="text-sm text-zinc-100">{place.label}</span>
              <span className="max-w-full truncate font-mono text-[11px] text-zinc-500">{place.path}</span>
            </button>
            {isPinned(pins, place.path) && (
              <button
                type="button"
                title="Remove pin"
                aria-label={`Remove pin ${place.path}`}
                className="absolute -top-1.5 -right-1.5 hidden h-5 w-5 items-center justify-center rounded-full border border-zinc-700 bg-zinc-900 text-zinc-300 group-hover:flex hover:text-red-300 focus:flex"
                onClick={() => onRemovePin(place.path)}
              >
                <X aria-hidden className="h-3 w-3" />
              </button>
            )}
          </div>
        ))}
      </div>
    </section>
  );
}
