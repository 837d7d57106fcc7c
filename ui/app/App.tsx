import { BrowserRouter, Navigate, Route, Routes } from "react-router";
import { AppShell, RouteErrorBoundary, SecurityProvider, ThemeProvider, VaultGate, type NavGroup } from "../frame";
import type { ComponentType } from "react";
import { FLOATING_COMPONENTS, FloatingLayer } from "./floating";
import { NAV_GROUPS, PAGES, type PageEntry } from "./pages";

export type PageRoute = Pick<PageEntry, "path" | "component">;

export interface AppRoutesProps {
  pages?: readonly PageRoute[];
  navGroups?: readonly NavGroup[];
}

/**
 * The pages inside the shell, and "/lab" with everything below it sent to "/". A path that
 * matches nothing draws no shell. Each boundary is keyed by its route, so moving to another page
 * leaves a caught error behind.
 */
export function AppRoutes({ pages = PAGES, navGroups = NAV_GROUPS }: AppRoutesProps) {
  return (
    <Routes>
      <Route element={<AppShell navGroups={navGroups} />}>
        {pages.map(({ path, component: Page }) => (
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

export interface AppRouterProps extends AppRoutesProps {
  floating?: readonly ComponentType[];
}

/** The router on the document's own path and history: the routes, and beside them what floats. */
export function AppRouter({ floating = FLOATING_COMPONENTS, ...routes }: AppRouterProps) {
  return (
    <BrowserRouter>
      <AppRoutes {...routes} />
      <FloatingLayer components={floating} />
    </BrowserRouter>
  );
}

export function App() {
  return (
    <ThemeProvider>
      <SecurityProvider>
        <VaultGate>
          <AppRouter />
        </VaultGate>
      </SecurityProvider>
    </ThemeProvider>
  );
}
