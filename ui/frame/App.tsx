import type { ComponentType } from "react";
import { BrowserRouter, Navigate, Route, Routes } from "react-router";
import { ThemeProvider } from "./ThemeProvider";
import { SecurityProvider } from "./SecurityProvider";
import { VaultGate } from "./VaultGate";
import { AppShell } from "./AppShell";
import { RouteErrorBoundary } from "./RouteErrorBoundary";
import { DashboardPage } from "../dashboard/DashboardPage";
import { ArchivistPage } from "../archivist/ArchivistPage";
import { IntakePage } from "../intake/IntakePage";
import { FilesPage } from "../files/FilesPage";
import { SearchPage } from "../explorer/SearchPage";
import { ExplorerPage } from "../explorer/ExplorerPage";
import { SemanticAtlasPage } from "../atlas/SemanticAtlasPage";
import { KnowledgeConstellationPage } from "../atlas/KnowledgeConstellationPage";
import { SettingsPage } from "../settings/SettingsPage";

export const PAGE_ROUTES: readonly { path: string; page: ComponentType }[] = [
  { path: "/", page: DashboardPage },
  { path: "/archivist", page: ArchivistPage },
  { path: "/drop", page: IntakePage },
  { path: "/files", page: FilesPage },
  { path: "/search", page: SearchPage },
  { path: "/explorer", page: ExplorerPage },
  { path: "/graph", page: SemanticAtlasPage },
  { path: "/mapping", page: KnowledgeConstellationPage },
  { path: "/settings", page: SettingsPage },
];

/**
 * The nine pages inside the shell, and "/lab" with everything below it sent to "/". A path that
 * matches nothing draws no shell. Each boundary is keyed by its route, so moving to another page
 * leaves a caught error behind.
 */
export function AppRoutes({ routes = PAGE_ROUTES }: { routes?: readonly { path: string; page: ComponentType }[] }) {
  return (
    <Routes>
      <Route element={<AppShell />}>
        {routes.map(({ path, page: Page }) => (
          <Route
            key={path}
            path={path}
            element={
              <RouteErrorBoundary key={path}>
                <Page />
              </RouteErrorBoundary>
            }
          />
        ))}
      </Route>
      <Route path="/lab/*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}

export function App() {
  return (
    <ThemeProvider>
      <SecurityProvider>
        <VaultGate>
          <BrowserRouter>
            <AppRoutes />
          </BrowserRouter>
        </VaultGate>
      </SecurityProvider>
    </ThemeProvider>
  );
}
