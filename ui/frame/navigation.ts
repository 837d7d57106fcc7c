import {
  Bot,
  ChartColumn,
  Cog,
  FolderOpen,
  GitBranch,
  LayoutDashboard,
  Network,
  Search,
  Upload,
  type LucideIcon,
} from "lucide-react";

export interface NavEntry {
  route: string;
  label: string;
  icon: LucideIcon;
}

export interface NavGroup {
  label: string;
  entries: readonly NavEntry[];
}

export const NAV_GROUPS: readonly NavGroup[] = [
  {
    label: "Stable",
    entries: [
      { route: "/", label: "Dashboard", icon: LayoutDashboard },
      { route: "/archivist", label: "Archivist", icon: Bot },
      { route: "/drop", label: "Intake", icon: Upload },
      { route: "/files", label: "Files", icon: FolderOpen },
      { route: "/search", label: "Search", icon: Search },
      { route: "/explorer", label: "Explorer", icon: ChartColumn },
      { route: "/graph", label: "Atlas", icon: GitBranch },
      { route: "/mapping", label: "Mapping", icon: Network },
      { route: "/settings", label: "Settings", icon: Cog },
    ],
  },
];

export const NAV_COLLAPSED_KEY = "velmora.nav.collapsed";
export const NAV_WIDE_WINDOW_PX = 1450;

/** "1" and "0" decide; anything else follows the window's width. */
export function initialNavCollapsed(stored: string | null, innerWidth: number): boolean {
  if (stored === "1") return true;
  if (stored === "0") return false;
  return innerWidth < NAV_WIDE_WINDOW_PX;
}

/** The Dashboard link is active on "/" only; every other link on its route and below it. */
export function isNavLinkActive(route: string, pathname: string): boolean {
  if (route === "/") return pathname === "/";
  return pathname === route || pathname.startsWith(`${route}/`);
}
