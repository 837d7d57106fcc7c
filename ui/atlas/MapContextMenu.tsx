import { Copy, ExternalLink, FolderOpen, type LucideIcon } from "lucide-react";
import { createPortal } from "react-dom";
import { copyTextQuietly, openWorkingCopy, revealWorkingCopy, type FrameworkRecord } from "../api";

export interface MapMenuEntry {
  label: string;
  icon: LucideIcon;
  action: () => void;
}

export interface MapContextMenuProps {
  /** Window position of the menu's top-left corner; it is not moved back inside the window. */
  x: number;
  y: number;
  label: string;
  entries: readonly MapMenuEntry[];
  zIndex?: number;
}

/** The entries both map pages offer for an item's working copy; each closes the menu first. */
export function workingCopyEntries(item: FrameworkRecord, close: () => void): MapMenuEntry[] {
  return [
    {
      label: "Open copy",
      icon: ExternalLink,
      action: () => {
        close();
        openWorkingCopy(item).catch(() => {});
      },
    },
    {
      label: "Reveal copy",
      icon: FolderOpen,
      action: () => {
        close();
        revealWorkingCopy(item).catch(() => {});
      },
    },
    {
      label: "Copy VELM0.RA path",
      icon: Copy,
      action: () => {
        close();
        void copyTextQuietly(item.path);
      },
    },
  ];
}

const swallow = (event: { stopPropagation: () => void }) => event.stopPropagation();

/** The map pages' item menu, in front of everything; clicks and wheel events inside go no further. */
export function MapContextMenu({ x, y, label, entries, zIndex = 120 }: MapContextMenuProps) {
  return createPortal(
    <div
      role="menu"
      aria-label={label}
      data-map-panel=""
      className="fixed min-w-[14rem] overflow-hidden rounded-xl border border-zinc-700 bg-zinc-950 py-1 text-sm text-zinc-200 shadow-2xl"
      style={{ left: x, top: y, zIndex }}
      onClick={swallow}
      onMouseDown={swallow}
      onWheel={swallow}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      {entries.map(({ label: text, icon: Icon, action }) => (
        <button
          key={text}
          type="button"
          role="menuitem"
          className="flex w-full items-center gap-2 px-3 py-2 text-left hover:bg-zinc-800"
          onClick={action}
        >
          <Icon size={14} /> {text}
        </button>
      ))}
    </div>,
    document.body,
  );
}
