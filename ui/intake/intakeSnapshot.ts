// What the Intake page keeps of itself for 30 minutes, and how it comes back.

import type { IntakeJob } from "../api";
import type { DropQueueItem } from "./dropQueue";
import { isFinishedStatus } from "./intakeSteps";

export const INTAKE_SNAPSHOT_KEY = "velmora.page_snapshot.v1.intake";
export const INTAKE_SNAPSHOT_ROUTE = "intake";
export const INTAKE_SNAPSHOT_TTL_MS = 30 * 60_000;
export const INTAKE_SNAPSHOT_SAVE_DELAY_MS = 350;
export const SAVED_QUEUE_LIMIT = 20;
export const RESTORED_QUEUE_LIMIT = 12;
/** A restored job that was still running and is older than this is marked stale. */
export const STALE_JOB_AGE_MS = 20 * 60_000;

export type SavedQueueItem = Omit<DropQueueItem, "file">;

export interface IntakeSnapshotPayload {
  contextHint: string;
  folderHint: string;
  queue: SavedQueueItem[];
  previewPath?: string;
}

export interface IntakePageState {
  contextHint: string;
  folderHint: string;
  queue: DropQueueItem[];
  previewPath?: string | null;
}

export function buildIntakeSnapshot(state: IntakePageState): IntakeSnapshotPayload {
  const queue = state.queue.slice(0, SAVED_QUEUE_LIMIT).map((item) => {
    const saved: SavedQueueItem & { file?: File } = { ...item };
    delete saved.file;
    return saved;
  });
  return {
    contextHint: state.contextHint,
    folderHint: state.folderHint,
    queue,
    ...(state.previewPath ? { previewPath: state.previewPath } : {}),
  };
}

export interface RestoredIntake {
  contextHint: string;
  folderHint: string;
  queue: DropQueueItem[];
  previewPath: string | null;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function savedJob(value: unknown): IntakeJob | null {
  return isRecord(value) && typeof value.status === "string" ? (value as unknown as IntakeJob) : null;
}

/** One saved entry as a queue item, or null when it is not one. */
function restoredItem(value: unknown, ageMs: number): DropQueueItem | null {
  if (!isRecord(value) || typeof value.localId !== "string") return null;
  const jobId = typeof value.jobId === "string" && value.jobId !== "" ? value.jobId : null;
  const job = savedJob(value.job);
  const stale = jobId !== null && !isFinishedStatus(job?.status) && ageMs > STALE_JOB_AGE_MS;
  return {
    localId: value.localId,
    name: text(value.name),
    size: typeof value.size === "number" ? value.size : 0,
    type: text(value.type),
    jobId,
    job,
    restored: true,
    needsRefresh: stale,
  };
}

/**
 * The page state a snapshot brings back. `ageMs` is how long ago it was saved.
 * The payload comes from storage, so every part of it is checked.
 */
export function restoreIntakeSnapshot(payload: unknown, ageMs: number): RestoredIntake {
  const data = isRecord(payload) ? payload : {};
  const saved = Array.isArray(data.queue) ? data.queue : [];
  const queue = saved
    .slice(0, RESTORED_QUEUE_LIMIT)
    .map((entry) => restoredItem(entry, ageMs))
    .filter((item): item is DropQueueItem => item !== null);
  const previewPath = typeof data.previewPath === "string" && data.previewPath !== "" ? data.previewPath : null;
  return { contextHint: text(data.contextHint), folderHint: text(data.folderHint), queue, previewPath };
}
