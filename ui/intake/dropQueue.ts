// The Intake queue: one item per dropped or picked file, addressed by its
// `localId`. Every rule here is a pure function from one queue to the next.

import type { FrameworkRecord, IntakeJob } from "../api";
import { isFinishedStatus } from "./intakeSteps";

export interface DropQueueItem {
  localId: string;
  /** The file itself; absent in items restored from the page snapshot. */
  file?: File;
  name: string;
  size: number;
  /** The media type as the platform reports it; may be empty. */
  type: string;
  jobId?: string | null;
  job?: IntakeJob | null;
  restored?: boolean;
  needsRefresh?: boolean;
}

type FileIdentity = Pick<File, "name" | "size" | "lastModified">;

/** Name, size in bytes and modification time in ms, joined by ":". */
export function intakeFileKey(file: FileIdentity): string {
  return `${file.name}:${file.size}:${file.lastModified}`;
}

export function newQueueItem(file: File): DropQueueItem {
  return {
    localId: intakeFileKey(file),
    file,
    name: file.name,
    size: file.size,
    type: file.type,
    jobId: null,
    job: null,
    restored: false,
    needsRefresh: false,
  };
}

/** A failure the page records itself, written as a job of its own making. */
export function pageFailedJob(error: string): IntakeJob {
  return { id: "", progress: "", status: "failed", error };
}

/** The failure's kind, ": " and its message, as shown on a card whose upload never started. */

/** How far a job has come: none < running < failed < done. */
function jobStage(job: IntakeJob | null | undefined): number {
  if (!job) return 0;
  if (job.status === "done") return 3;
  if (job.status === "failed") return 2;
  return 1;
}

/**
 * Puts a job into every item with this id and clears their stale mark. An item
 * never moves back: a late "running" answer does not undo a finished card, and
 * a failure does not undo a stored one. Such answers come from another upload
 * of the same file, whose items share the id.
 */
export function applyJob(queue: DropQueueItem[], localId: string, job: IntakeJob): DropQueueItem[] {
  const incoming = jobStage(job);
  return queue.map((item) => {
    if (item.localId !== localId) return item;
    const current = jobStage(item.job);
    const keepsFinished = current >= 2 && incoming < current;
    return keepsFinished ? { ...item, needsRefresh: false } : { ...item, job, needsRefresh: false };
  });
}

export function failItems(queue: DropQueueItem[], localId: string, error: string): DropQueueItem[] {
  return applyJob(queue, localId, pageFailedJob(error));
}

export function setJobId(queue: DropQueueItem[], localId: string, jobId: string): DropQueueItem[] {
  return queue.map((item) => (item.localId === localId ? { ...item, jobId } : item));
}

export function removeItems(queue: DropQueueItem[], localId: string): DropQueueItem[] {
  return queue.filter((item) => item.localId !== localId);
}

/** "Clear done": drops stored items; failed, running and waiting ones stay. */
export function clearDone(queue: DropQueueItem[]): DropQueueItem[] {
  return queue.filter((item) => item.job?.status !== "done");
}

/** The banner's "Refresh": keeps only items whose job finished, one way or the other. */
export function removeUnfinished(queue: DropQueueItem[]): DropQueueItem[] {
  return queue.filter((item) => isFinishedStatus(item.job?.status));
}

const LISTED_MATCHES = 4;

function matchLabel(match: FrameworkRecord): string {
  return [match.title, match.file_name, match.path].find((text) => typeof text === "string" && text !== "") ?? "";
}

/** The question asked before a file whose content the archive already holds is imported again. */
export function duplicatePromptText(matches: FrameworkRecord[]): string {
  const list = matches.slice(0, LISTED_MATCHES).map((match) => `- ${matchLabel(match)}`);
  return [
    `VELM0.RA already has ${matches.length} artifact(s) with the same content hash.`,
    "",
    ...list,
    "",
    "Import another working copy anyway?",
  ].join("\n");
}
