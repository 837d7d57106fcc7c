// The chrome: the providers, the vault gate, the shell with its title bar and side bar, and the
// route error boundary.
export { AppShell, type AppShellProps } from "./AppShell";
export { RouteErrorBoundary } from "./RouteErrorBoundary";
export { SecurityContext, SecurityProvider, useSecurity, type SecurityContextValue } from "./SecurityProvider";
export { VaultGate, gateScreen, type GateScreen } from "./VaultGate";
export { cleanErrorMessage, cleanedMessageOf } from "./cleanErrorMessage";
export { autoLockMinutesUsed, autoLockPeriodMs, startIdleTimer } from "./idleLock";
export { ThemeProvider, useTheme, type ThemeContextValue } from "./ThemeProvider";
export { DEFAULT_THEME, applyTheme } from "./theme";
export { TitleBar } from "./TitleBar";
export { SideNav, type SideNavProps } from "./SideNav";
export { initialNavCollapsed, isNavLinkActive, type NavEntry, type NavGroup } from "./navigation";
export { installWindowDropGuard } from "./windowDropGuard";
