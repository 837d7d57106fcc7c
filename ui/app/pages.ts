// Every page of the interface, once: the router's routes and the side bar's groups are both made
// from this table. A new page is its component, exported from its group's index.ts, plus one line
// here.
import type { ComponentType } from "react";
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
import type { NavGroup } from "../frame";
import { ArchivistPage } from "../archivist";
import { KnowledgeConstellationPage, SemanticAtlasPage } from "../atlas";
import { DashboardPage } from "../dashboard";
import { ExplorerPage, SearchPage } from "../explorer";
import { FilesPage } from "../files";
import { IntakePage } from "../intake";
import { SettingsPage } from "../settings";

export interface PageEntry {
  path: string;
  /** The side bar's link text. */
  label: string;
  icon: LucideIcon;
  /** The side bar's group heading. */
  group: string;
  component: ComponentType;
}

export const PAGES: readonly PageEntry[] = [
  { path: "/", label: "Dashboard", icon: LayoutDashboard, group: "Stable", component: DashboardPage },
  { path: "/archivist", label: "Archivist", icon: Bot, group: "Stable", component: ArchivistPage },
  { path: "/drop", label: "Intake", icon: Upload, group: "Stable", component: IntakePage },
  { path: "/files", label: "Files", icon: FolderOpen, group: "Stable", component: FilesPage },
  { path: "/search", label: "Search", icon: Search, group: "Stable", component: SearchPage },
  { path: "/explorer", label: "Explorer", icon: ChartColumn, group: "Stable", component: ExplorerPage },
  { path: "/graph", label: "Atlas", icon: GitBranch, group: "Stable", component: SemanticAtlasPage },
  { path: "/mapping", label: "Mapping", icon: Network, group: "Stable", component: KnowledgeConstellationPage },
  { path: "/settings", label: "Settings", icon: Cog, group: "Stable", component: SettingsPage },
];

/** The pages' links by group, groups in the order of their first page, pages in table order. */
export function navGroupsOf(pages: readonly PageEntry[]): NavGroup[] {
  const groups: { label: string; entries: NavGroup["entries"][number][] }[] = [];
  for (const { path, label, icon, group } of pages) {
    let target = groups.find((candidate) => candidate.label === group);
    if (!target) {
      target = { label: group, entries: [] };
      groups.push(target);
    }
    target.entries.push({ route: path, label, icon });
  }
  return groups;
}

export const NAV_GROUPS: readonly NavGroup[] = navGroupsOf(PAGES);
