// The Files page's part of its page snapshot, and its member-by-member restore: a stale or foreign
// payload gives defaults where its members are wrong, never an invalid state.
import type { IntakeJob } from "../api";
import type { FileSortKey, GroupMode, SortDirection } from "./entryOrder";
import type { CopyQueueItem } from "./copyQueue";
import {
  readGroupMode,
  readTextList,
  readSortDirection,
  readSortKey,
  readViewMode,
  type ViewMode,
} from "./viewPreferences";

export const FILES_SNAPSHOT_KEY = "velmora.page_snapshot.v1.files";
export const FILES_SNAPSHOT_ROUTE = "files";
export const FILES_SNAPSHOT_TTL_MS = 1_800_000;
export const FILES_SNAPSHOT_SAVE_DELAY_MS = 450;
export const MAX_SNAPSHOT_QUEUE = 20;

export interface FilesSnapshotPayload {
  currentPath: string;
  pathInput: string;
  scan: boolean;
  contextHint: string;
  folderHint: string;
  queue: CopyQueueItem[];
  intakeOpen: boolean;
  selectedPaths: string[];
  selectedPath?: string;
  viewMode: ViewMode;
  sortKey: FileSortKey;
  sortDirection: SortDirection;
  groupMode: GroupMode;
  pinnedPlaces: string[];
  scrollTop: number;
}

export interface FilesSnapshotInput extends Omit<FilesSnapshotPayload, "selectedPaths" | "selectedPath"> {
  selectedPaths: Iterable<string>;
  selectedPath: string | null;
}

export function buildFilesSnapshot(input: FilesSnapshotInput): FilesSnapshotPayload {
  const { selectedPath, selectedPaths, queue, ...rest } = input;
  return {
    ...rest,
    queue: queue.slice(0, MAX_SNAPSHOT_QUEUE),
    selectedPaths: [...selectedPaths],
    ...(selectedPath !== null ? { selectedPath } : {}),
  };
}

export interface RestoredFiles extends Omit<FilesSnapshotPayload, "selectedPath"> {
  selectedPath: string | null;
}

const textOr = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);
const flag = (value: unknown): boolean => value === true;

function restoredJob(value: unknown): IntakeJob | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  return typeof (value as { status?: unknown }).status === "string" ? (value as IntakeJob) : null;
}

function restoredQueue(value: unknown): CopyQueueItem[] {
  if (!Array.isArray(value)) return [];
  const items: CopyQueueItem[] = [];
  for (const candidate of value) {
    if (items.length === MAX_SNAPSHOT_QUEUE) break;
    if (typeof candidate !== "object" || candidate === null) continue;
    const { path, name, jobId, job } = candidate as Record<string, unknown>;
    if (typeof path !== "string" || typeof name !== "string") continue;
    items.push({
      path,
      name,
      jobId: typeof jobId === "string" && jobId !== "" ? jobId : null,
      job: restoredJob(job),
    });
  }
  return items;
}

/** The page state a saved payload gives, or null when the payload is no record at all. */
export function restoreFilesSnapshot(payload: unknown): RestoredFiles | null {
  if (typeof payload !== "object" || payload === null || Array.isArray(payload)) return null;
  const saved = payload as Record<string, unknown>;
  const currentPath = textOr(saved.currentPath);
  const scrollTop = typeof saved.scrollTop === "number" && Number.isFinite(saved.scrollTop) ? saved.scrollTop : 0;
  return {
    currentPath,
    pathInput: textOr(saved.pathInput) || currentPath,
    scan: flag(saved.scan),
    contextHint: textOr(saved.contextHint),
    folderHint: textOr(saved.folderHint),
    queue: restoredQueue(saved.queue),
    intakeOpen: flag(saved.intakeOpen),
    selectedPaths: readTextList(saved.selectedPaths),
    selectedPath: typeof saved.selectedPath === "string" ? saved.selectedPath : null,
    viewMode: readViewMode(saved.viewMode),
    sortKey: readSortKey(saved.sortKey),
    sortDirection: readSortDirection(saved.sortDirection),
    groupMode: readGroupMode(saved.groupMode),
    pinnedPlaces: readTextList(saved.pinnedPlaces),
    scrollTop: Math.max(0, scrollTop),
  };
}
