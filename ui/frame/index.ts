// The application frame: providers, vault gate, shell, shared widgets and the page-snapshot store.
export { AppShell, type AppShellProps } from "./AppShell";
export { RouteErrorBoundary } from "./RouteErrorBoundary";
export { SecurityContext, SecurityProvider, useSecurity, type SecurityContextValue } from "./SecurityProvider";
export { VaultGate, gateScreen, type GateScreen } from "./VaultGate";
export { cleanErrorMessage, cleanedMessageOf } from "./cleanErrorMessage";
export { autoLockMinutesUsed, autoLockPeriodMs, startIdleTimer } from "./idleLock";
export { ThemeProvider, useTheme, type ThemeContextValue } from "./ThemeProvider";
export { DEFAULT_THEME, applyTheme } from "./theme";
export {
  CATEGORY_BADGE_CLASSES,
  CATEGORY_BAR_CLASSES,
  CATEGORY_COLORS,
  MEDIA_KIND_LABELS,
  categoryBadgeClasses,
  mediaKindLabel,
  type CategoryBadgeClasses,
} from "./categoryPalette";
export { CategoryBadge, type CategoryBadgeProps } from "./CategoryBadge";
export { FrameworkCard, type FrameworkCardProps } from "./FrameworkCard";
export { PlaceholderPage } from "./PlaceholderPage";
export {
  clearPageSnapshot,
  readPageSnapshot,
  snapshotAgeText,
  snapshotBackendBase,
  writePageSnapshot,
  type PageSnapshot,
  type PageSnapshotMeta,
  type PageSnapshotRead,
  type PageSnapshotReason,
} from "./pageSnapshot";
export { RestoredSnapshotBanner, type RestoredSnapshotBannerProps } from "./RestoredSnapshotBanner";
export { TitleBar } from "./TitleBar";
export { SideNav, type SideNavProps } from "./SideNav";
export { initialNavCollapsed, isNavLinkActive, type NavEntry, type NavGroup } from "./navigation";
export { installWindowDropGuard } from "./windowDropGuard";
export { documentFrameSandbox } from "./documentFrame";
