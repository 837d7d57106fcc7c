// The copy queue: one item per source being copied in, newest first. Pure updates only.
import type { FileEntry, ImportError, ImportedJob, IntakeJob } from "../api";
import { isFinishedStatus } from "../intake";

export interface CopyQueueItem {
  path: string;
  name: string;
  jobId: string | null;
  job: IntakeJob | null;
}

/** What the page records when a copy could not start. */
export function localFailedJob(error: string): IntakeJob {
  return { id: "", status: "failed", progress: "", error };
}

function newItem(entry: Pick<FileEntry, "path" | "name">): CopyQueueItem {
  return { path: entry.path, name: entry.name, jobId: null, job: null };
}

/** New job-less items for the entries, in their order, before the old items of other paths. */
export function queueEntries(
  queue: readonly CopyQueueItem[],
  entries: readonly Pick<FileEntry, "path" | "name">[],
): CopyQueueItem[] {
  const paths = new Set(entries.map((entry) => entry.path));
  return [...entries.map(newItem), ...queue.filter((item) => !paths.has(item.path))];
}

/** The items of the reply's jobs get their ids; items of its errors a local failed job. */
export function applyImportReply(
  queue: readonly CopyQueueItem[],
  reply: { jobs: readonly ImportedJob[]; errors: readonly ImportError[] },
): CopyQueueItem[] {
  return queue.map((item) => {
    const job = reply.jobs.find((started) => started.path === item.path);
    if (job) return { ...item, jobId: job.job_id };
    const error = reply.errors.find((failed) => failed.path === item.path);
    if (error) return { ...item, job: localFailedJob(error.error) };
    return item;
  });
}

export function setItemJobId(queue: readonly CopyQueueItem[], path: string, jobId: string): CopyQueueItem[] {
  return queue.map((item) => (item.path === path ? { ...item, jobId } : item));
}

export function failPaths(queue: readonly CopyQueueItem[], paths: Iterable<string>, error: string): CopyQueueItem[] {
  const failed = new Set(paths);
  return queue.map((item) => (failed.has(item.path) ? { ...item, job: localFailedJob(error) } : item));
}

/** A poll's answer, for the item that holds that job only, and never over a finished job. */
export function applyJobAnswer(queue: readonly CopyQueueItem[], jobId: string, job: IntakeJob): CopyQueueItem[] {
  let changed = false;
  const next = queue.map((item) => {
    if (item.jobId !== jobId || isFinishedStatus(item.job?.status)) return item;
    changed = true;
    return { ...item, job };
  });
  return changed ? next : (queue as CopyQueueItem[]);
}

export function clearDone(queue: readonly CopyQueueItem[]): CopyQueueItem[] {
  return queue.filter((item) => item.job?.status !== "done");
}

/** Items whose job the server still runs: they have an id and no finished job. */
export function unfinishedItems(queue: readonly CopyQueueItem[]): CopyQueueItem[] {
  return queue.filter((item) => item.jobId !== null && !isFinishedStatus(item.job?.status));
}
