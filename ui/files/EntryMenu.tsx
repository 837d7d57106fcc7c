// The menu a right-click opens on an entry, at the pointer, above everything else.
import { Copy, CopyPlus, ExternalLink, FolderOpen, SquareCheckBig, type LucideIcon } from "lucide-react";
import { createPortal } from "react-dom";
import type { FileEntry } from "../api";
import type { EntryMenuState } from "./useFilesBrowser";

export interface EntryMenuProps {
  menu: EntryMenuState | null;
  checked: boolean;
  onClose: () => void;
  onOpen: (entry: FileEntry) => void;
  onReveal: (entry: FileEntry) => void;
  onCopyPath: (entry: FileEntry) => void;
  onToggle: (entry: FileEntry) => void;
  onCopyIn: (entry: FileEntry) => void;
}

export function EntryMenu({
  menu,
  checked,
  onClose,
  onOpen,
  onReveal,
  onCopyPath,
  onToggle,
  onCopyIn,
}: EntryMenuProps) {
  if (!menu) return null;
  const { entry } = menu;
  const items: { label: string; icon: LucideIcon; act: (entry: FileEntry) => void }[] = [
    { label: "Open", icon: ExternalLink, act: onOpen },
    { label: "Reveal in Windows Explorer", icon: FolderOpen, act: onReveal },
    { label: "Copy source path", icon: Copy, act: onCopyPath },
  ];
  if (entry.can_import) {
    items.push(
      { label: checked ? "Remove from selection" : "Add to selection", icon: SquareCheckBig, act: onToggle },
      { label: "Copy into VELM0.RA", icon: CopyPlus, act: onCopyIn },
    );
  }
  return createPortal(
    <div
      role="menu"
      aria-label={`Actions for ${entry.name}`}
      className="fixed z-[1000] min-w-[14rem] rounded-xl border border-zinc-700 bg-zinc-950/95 p-1 text-sm shadow-2xl shadow-black/60 backdrop-blur"
      style={{ left: menu.x, top: menu.y }}
      onClick={(event) => event.stopPropagation()}
      onContextMenu={(event) => event.preventDefault()}
    >
      {items.map(({ label, icon: Icon, act }) => (
        <button
          key={label}
          type="button"
          role="menuitem"
          className="flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-zinc-200 hover:bg-cyan-500/10 hover:text-cyan-100"
          onClick={() => {
            onClose();
            act(entry);
          }}
        >
          <Icon aria-hidden className="h-4 w-4 text-zinc-400" />
          {label}
        </button>
      ))}
    </div>,
    document.body,
  );
}
