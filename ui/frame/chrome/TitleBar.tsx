import type { MouseEvent } from "react";
import { Minus, Square, X, type LucideIcon } from "lucide-react";
import { minimizeWindow, requestWindowClose, startWindowDrag, toggleMaximizeWindow } from "../../platform";

interface WindowButton {
  label: string;
  icon: LucideIcon;
  size: number;
  operation: () => Promise<void>;
  hover: string;
}

const WINDOW_BUTTONS: readonly WindowButton[] = [
  {
    label: "Minimize window",
    icon: Minus,
    size: 14,
    operation: minimizeWindow,
    hover: "hover:bg-white/5 hover:text-zinc-100",
  },
  {
    label: "Maximize window",
    icon: Square,
    size: 12,
    operation: toggleMaximizeWindow,
    hover: "hover:bg-white/5 hover:text-zinc-100",
  },
  {
    label: "Close window",
    icon: X,
    size: 15,
    operation: requestWindowClose,
    hover: "hover:bg-red-600 hover:text-white",
  },
];

const ignoreFailure = (operation: () => Promise<void>) => {
  operation().catch(() => {});
};

/**
 * A press on the strip moves the window. The double press is read from the press itself
 * (click count 2), because the window manager's move loop swallows the second click.
 */
function onStripMouseDown(event: MouseEvent<HTMLElement>) {
  if (event.button !== 0) return;
  event.preventDefault();
  ignoreFailure(event.detail === 2 ? toggleMaximizeWindow : startWindowDrag);
}

export function TitleBar() {
  return (
    <header
      className="flex h-8 shrink-0 items-stretch border-b border-white/[0.06] bg-black/70 backdrop-blur select-none"
      style={{ boxShadow: "0 1px 22px rgba(0,217,255,0.04)" }}
      onMouseDown={onStripMouseDown}
    >
      <div className="flex min-w-0 flex-1 items-center pl-3">
        <span className="text-[10px] font-semibold tracking-[0.34em] uppercase">
          <span className="text-zinc-500">VEL</span>
          <span className="text-cyan-300/80">MO</span>
          <span className="text-zinc-500">.RA</span>
        </span>
      </div>
      {WINDOW_BUTTONS.map(({ label, icon: Icon, size, operation, hover }) => (
        <button
          key={label}
          type="button"
          aria-label={label}
          className={`flex w-11 items-center justify-center text-zinc-400 transition-colors ${hover}`}
          onMouseDown={(event) => event.stopPropagation()}
          onClick={() => ignoreFailure(operation)}
        >
          <Icon size={size} aria-hidden="true" />
        </button>
      ))}
    </header>
  );
}
