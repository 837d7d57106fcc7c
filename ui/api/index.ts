// The user interface's connection to the archive server. Pages and providers import from here.
export * from "./accountRecords";
export {
  ARCHIVIST_CHAT_FEATURE,
  CANDIDATE_PORTS,
  DEFAULT_SERVER_URL,
  DISCOVERY_MAX_ROUNDS,
  PROBE_TIMEOUT_MS,
  REQUIRED_BUILD_ID,
  REQUIRED_FEATURES,
  ROUND_PAUSE_MS,
  buildCandidateList,
  describeNoCompatibleServer,
  getServerBaseSync,
  isCompatibleBuild,
  probeStatus,
  probeVersion,
  resetDiscoveryState,
  resolveServerBase,
  scoreCandidate,
  setDiscoveryTimer,
  setServerBase,
  type AnsweredServer,
  type ScheduleTimer,
} from "./discovery";
export * from "./endpoints";
export {
  copyTextQuietly,
  openPathQuietly,
  openWorkingCopy,
  parseIsoDate,
  revealPathQuietly,
  revealWorkingCopy,
  timelineAnchor,
  timelineAnchorSource,
  type ItemRef,
  type TimelineAnchorSource,
} from "./helpers";
export * from "./records";
export { ApiError, messageOf } from "./errors";
export {
  apiRequest,
  filePreviewUrl,
  frameworkPreviewUrl,
  lockVaultOnUnload,
  uploadForIngest,
  type RequestOptions,
} from "./request";
export {
  LOCKED_EVENT,
  NAV_COLLAPSED_KEY,
  SECURITY_READY_EVENT,
  SERVER_BASE_STORAGE_KEY,
  SESSION_STORAGE_KEY,
  THEME_STORAGE_KEY,
  UNAUTHORIZED_EVENT,
} from "./keys";
export { SESSION_HEADER, getSessionToken, setSessionToken } from "./session";
export * from "./settings";
export { useLatestRun, type LatestRun } from "./useLatestRun";
export { useResource, type Resource, type ResourceState } from "./useResource";
