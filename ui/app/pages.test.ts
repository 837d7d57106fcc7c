import { Bot, Cog, FolderOpen } from "lucide-react";
import { NAV_GROUPS, PAGES, navGroupsOf, type PageEntry } from "./pages";

it("lists the nine pages in one group", () => {
  expect(NAV_GROUPS.map((group) => group.label)).toEqual(["Stable"]);
  expect(NAV_GROUPS[0].entries.map((entry) => [entry.route, entry.label])).toEqual([
    ["/", "Dashboard"],
    ["/archivist", "Archivist"],
    ["/drop", "Intake"],
    ["/files", "Files"],
    ["/search", "Search"],
    ["/explorer", "Explorer"],
    ["/graph", "Atlas"],
    ["/mapping", "Mapping"],
    ["/settings", "Settings"],
  ]);
});

it("gives every page its own path", () => {
  expect(new Set(PAGES.map((page) => page.path)).size).toBe(PAGES.length);
});

it("groups the side bar's links in the order of each group's first page", () => {
  const page = (path: string, group: string, icon = Bot): PageEntry => ({
    path,
    label: path.slice(1),
    icon,
    group,
    component: () => null,
  });
  const groups = navGroupsOf([page("/a", "One"), page("/b", "Two", Cog), page("/c", "One", FolderOpen)]);
  expect(groups).toEqual([
    {
      label: "One",
      entries: [
        { route: "/a", label: "a", icon: Bot },
        { route: "/c", label: "c", icon: FolderOpen },
      ],
    },
    { label: "Two", entries: [{ route: "/b", label: "b", icon: Cog }] },
  ]);
});
