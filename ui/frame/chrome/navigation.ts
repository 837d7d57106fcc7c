import type { LucideIcon } from "lucide-react";

export interface NavEntry {
  route: string;
  label: string;
  icon: LucideIcon;
}

export interface NavGroup {
  label: string;
  entries: readonly NavEntry[];
}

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
