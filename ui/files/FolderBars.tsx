// The bars above the listing: the path with its moves, the status line with "copy selected", and
// the quick places with the pins.
import { useMemo } from "react";
import { PathBar } from "./PathBar";
import { QuickPlacesStrip } from "./QuickPlacesStrip";
import { pinFolder, quickPlaces, unpin } from "./quickPlaces";
import { StatusLine } from "./StatusLine";
import type { CopyIn } from "./useCopyIn";
import type { FilesBrowser } from "./useFilesBrowser";

export interface FolderBarsProps {
  browser: FilesBrowser;
  scan: boolean;
  copy: CopyIn;
  pins: string[];
  onPins: (change: (pins: string[]) => string[]) => void;
}

export function FolderBars({ browser, scan, copy, pins, onPins }: FolderBarsProps) {
  const { listing, currentPath, pathInput, browseTo } = browser;
  const homePath = listing?.home_path ?? "";
  const places = useMemo(() => quickPlaces(homePath, currentPath, pins), [homePath, currentPath, pins]);
  return (
    <>
      <PathBar
        pathInput={pathInput}
        canGoUp={Boolean(listing?.parent_path)}
        loading={browser.loading}
        onPathInput={browser.setPathInput}
        onUp={() => void browseTo(listing?.parent_path ?? null, scan)}
        onOpen={() => void browseTo(pathInput, scan)}
        onRefresh={() => void browseTo(currentPath, scan)}
      />
      <StatusLine
        scan={scan}
        listing={listing}
        selected={browser.selected}
        queueLength={copy.queue.length}
        toCopy={copy.toCopy}
        toCopyBytes={copy.toCopyBytes}
        copyDisabled={copy.importsOut > 0}
        listingError={browser.listingError}
        onCopySelected={copy.copySelectedIn}
      />
      <QuickPlacesStrip
        places={places}
        pins={pins}
        canPin={currentPath !== ""}
        onPin={() => onPins((current) => pinFolder(current, currentPath))}
        onPlace={(path) => void browseTo(path, scan)}
        onRemovePin={(path) => onPins((current) => unpin(current, path))}
      />
    </>
  );
}
