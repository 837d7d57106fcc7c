import { Outlet } from "react-router";
import { TitleBar } from "./TitleBar";
import { SideNav } from "./SideNav";
import type { NavGroup } from "./navigation";

export interface AppShellProps {
  navGroups: readonly NavGroup[];
}

/** The title bar above, the side bar beside, and the current page in a clipping container. */
export function AppShell({ navGroups }: AppShellProps) {
  return (
    <div className="velmora-app-shell flex h-screen flex-col overflow-hidden">
      <TitleBar />
      <div className="flex min-h-0 flex-1 overflow-hidden">
        <SideNav groups={navGroups} />
        <main className="velmora-surface-field min-w-0 flex-1 overflow-hidden">
          <div className="route-surface h-full overflow-hidden">
            <Outlet />
          </div>
        </main>
      </div>
    </div>
  );
}
