// The page-snapshot store: one record per page in local storage, and the banner that tells the
// user the page was restored.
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
