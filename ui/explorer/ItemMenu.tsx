import { Copy, ExternalLink, FolderOpen, Search } from "lucide-react";
import type { ReactNode } from "react";
import { copyTextQuietly, openWorkingCopy, revealWorkingCopy, type FrameworkRecord } from "../api";
import type { ItemMenuState } from "./useExplorer";

export interface ItemMenuProps {
  menu: ItemMenuState;
  onViewDetails: (item: FrameworkRecord) => void;
  onClose: () => void;
}

// Kept inside the window when the pointer is near its edge.
const MENU_WIDTH = 256;
const MENU_HEIGHT = 220;

const ignoreFailure = (action: Promise<void>) => void action.catch(() => undefined);

function Entry({ icon, label, onClick }: { icon: ReactNode; label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      role="menuitem"
      className="flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-sm text-zinc-200 hover:bg-zinc-800"
      onClick={onClick}
    >
      {icon}
      {label}
    </button>
  );
}

/** The right-click menu of one item; its entries act on that item whatever the detail shows. */
export function ItemMenu({ menu, onViewDetails, onClose }: ItemMenuProps) {
  const { item } = menu;
  const act = (action: () => void) => () => {
    action();
    onClose();
  };
  return (
    <div
      role="menu"
      aria-label="Artifact actions"
      className="fixed z-50 w-64 rounded-xl border border-zinc-700 bg-zinc-950/95 p-1.5 shadow-2xl backdrop-blur"
      style={{
        left: Math.max(0, Math.min(menu.x, window.innerWidth - MENU_WIDTH)),
        top: Math.max(0, Math.min(menu.y, window.innerHeight - MENU_HEIGHT)),
      }}
      onClick={(event) => event.stopPropagation()}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div className="border-b border-zinc-800 px-3 pt-1.5 pb-2">
        <div className="truncate text-sm font-semibold text-zinc-100">{item.title}</div>
        <div className="text-[11px] text-zinc-500">Artifact actions</div>
      </div>
      <div className="pt-1">
        <Entry
          icon={<Search aria-hidden className="h-4 w-4" />}
          label="View details"
          onClick={() => onViewDetails(item)}
        />
        <Entry
          icon={<ExternalLink aria-hidden className="h-4 w-4" />}
          label="Open VELM0.RA copy"
          onClick={act(() => ignoreFailure(openWorkingCopy(item)))}
        />
        <Entry
          icon={<FolderOpen aria-hidden className="h-4 w-4" />}
          label="Reveal copy"
          onClick={act(() => ignoreFailure(revealWorkingCopy(item)))}
        />
        <Entry
          icon={<Copy aria-hidden className="h-4 w-4" />}
          label="Copy VELM0.RA path"
          onClick={act(() => void copyTextQuietly(item.path))}
        />
      </div>
    </div>
  );
}
