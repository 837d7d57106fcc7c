import { useEffect, useState } from "react";
import { Link, useLocation } from "react-router";
import { ChevronsLeft, ChevronsRight, Lock } from "lucide-react";
import { NAV_COLLAPSED_KEY } from "../../api";
import { readStorage, writeStorage } from "../../platform";
import { useSecurity } from "./SecurityProvider";
import { initialNavCollapsed, isNavLinkActive, type NavGroup } from "./navigation";
import { APP_ICON_URL, LOGO_URL } from "./brandImages";

const SIDE_BACKGROUND =
  "linear-gradient(180deg, color-mix(in srgb, var(--vlm-bg-secondary) 92%, var(--vlm-primary) 4%), var(--vlm-bg-secondary) 55%, color-mix(in srgb, var(--vlm-bg) 92%, black))";

const ACTIVE_LINK_STYLE = {
  background:
    "linear-gradient(90deg, color-mix(in srgb, var(--vlm-accent) 22%, transparent), color-mix(in srgb, var(--vlm-primary) 10%, transparent))",
  color: "var(--vlm-text)",
  boxShadow: "inset 3px 0 0 var(--vlm-accent), 0 0 22px color-mix(in srgb, var(--vlm-accent) 10%, transparent)",
};
const INACTIVE_LINK_STYLE = { color: "var(--vlm-text-muted)" };
const MUTED = { color: "var(--vlm-text-muted)" };
const BORDER = { borderColor: "var(--vlm-border)" };

function useCollapsedFlag(): [boolean, () => void] {
  const [collapsed, setCollapsed] = useState(() =>
    initialNavCollapsed(readStorage("localStorage", NAV_COLLAPSED_KEY), window.innerWidth),
  );
  useEffect(() => {
    writeStorage("localStorage", NAV_COLLAPSED_KEY, collapsed ? "1" : "0");
  }, [collapsed]);
  return [collapsed, () => setCollapsed((value) => !value)];
}

export interface SideNavProps {
  /** The pages' links, in the groups that the side bar shows. */
  groups: readonly NavGroup[];
}

export function SideNav({ groups }: SideNavProps) {
  const [collapsed, toggleCollapsed] = useCollapsedFlag();
  const { pathname } = useLocation();
  const { status, activeSession, busy, lock } = useSecurity();
  const vaultEnabled = Boolean(status?.enabled);

  return (
    <nav
      aria-label="Main navigation"
      className={`flex h-full shrink-0 flex-col border-r transition-[width] duration-200 ${collapsed ? "w-16" : "w-56"}`}
      style={{ ...BORDER, background: SIDE_BACKGROUND }}
    >
      <div
        className={`flex items-center border-b transition-all duration-200 ${collapsed ? "justify-center px-3 py-4" : "p-5"}`}
        style={BORDER}
      >
        {collapsed ? (
          <img
            src={APP_ICON_URL}
            alt="VELM0.RA"
            className="h-8 w-8 rounded-lg object-contain"
            style={{ boxShadow: "0 0 24px rgba(0,217,255,0.22)" }}
          />
        ) : (
          <img
            src={LOGO_URL}
            alt="VELM0.RA"
            className="h-9 max-w-[168px] object-contain"
            style={{ filter: "drop-shadow(0 0 20px rgba(0,217,255,0.2))" }}
          />
        )}
      </div>

      <div className="min-h-0 flex-1 overflow-y-auto py-3">
        {groups.map((group) => (
          <div key={group.label}>
            {collapsed ? null : (
              <p className="px-5 pb-2 text-[10px] font-semibold tracking-[0.28em] uppercase" style={MUTED}>
                {group.label}
              </p>
            )}
            {group.entries.map(({ route, label, icon: Icon }) => {
              const active = isNavLinkActive(route, pathname);
              return (
                <Link
                  key={route}
                  to={route}
                  title={collapsed ? label : undefined}
                  aria-label={collapsed ? label : undefined}
                  aria-current={active ? "page" : undefined}
                  className={`mx-2 flex items-center gap-3 rounded-lg py-2.5 text-sm font-medium transition-all duration-200 hover:scale-[1.02] ${
                    collapsed ? "justify-center" : "px-3"
                  }`}
                  style={active ? ACTIVE_LINK_STYLE : INACTIVE_LINK_STYLE}
                >
                  <Icon size={16} aria-hidden="true" className="shrink-0" />
                  {collapsed ? null : <span>{label}</span>}
                </Link>
              );
            })}
          </div>
        ))}
      </div>

      <div className={`border-t py-3 ${collapsed ? "px-2" : "px-5"}`} style={BORDER}>
        <div className={`flex items-center ${collapsed ? "justify-center" : "justify-between gap-2"}`}>
          {collapsed ? null : (
            <div className="min-w-0" style={MUTED}>
              <p className="text-xs">v1.0.0</p>
              <p className="text-[10px] tracking-widest uppercase">Stable channel</p>
              {vaultEnabled ? <p className="text-[10px] tracking-widest uppercase">Vault open</p> : null}
            </div>
          )}
          {vaultEnabled && activeSession ? (
            <button
              type="button"
              className="btn-ghost text-xs"
              title="Lock vault"
              disabled={busy}
              onClick={() => void lock()}
            >
              <Lock size={12} aria-hidden="true" />
              {collapsed ? null : "Lock"}
            </button>
          ) : null}
        </div>
        <button
          type="button"
          title={collapsed ? "Expand navigation" : "Collapse navigation"}
          aria-label={collapsed ? "Expand navigation" : "Collapse navigation"}
          className="group mt-3 flex w-full items-center justify-center rounded-lg border border-zinc-800 py-2 transition-colors hover:border-zinc-700"
          onClick={toggleCollapsed}
        >
          {collapsed ? (
            <ChevronsRight size={14} aria-hidden="true" className="text-zinc-500 group-hover:text-zinc-200" />
          ) : (
            <ChevronsLeft size={14} aria-hidden="true" className="text-zinc-500 group-hover:text-zinc-200" />
          )}
        </button>
      </div>
    </nav>
  );
}
