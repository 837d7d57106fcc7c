// The copy queue and the requests behind it: imports with the duplicate prompt, and one poll per
// job. Polls stop when their item is replaced and when the page goes.
import { useCallback, useEffect, useRef, useState } from "react";
import { getJob, importFiles, type FileEntry } from "../api";
import { FILES_POLL_INTERVAL_MS, createJobPolls, failureText, type JobPolls } from "../intake";
import {
  applyImportReply,
  applyJobAnswer,
  clearDone,
  failPaths,
  queueEntries,
  setItemJobId,
  unfinishedItems,
  type CopyQueueItem,
} from "./copyQueue";
import { importWithDuplicateConfirm, type ImportHints } from "./duplicateImport";

type Copyable = Pick<FileEntry, "path" | "name" | "can_import">;

const deps = {
  importFiles: (body: Parameters<typeof importFiles>[0]) => importFiles(body),
  confirm: (text: string) => window.confirm(text),
};

export function useCopyQueue(initialQueue: readonly CopyQueueItem[], hints: ImportHints) {
  const [queue, setQueue] = useState<CopyQueueItem[]>(() => [...initialQueue]);
  const [importsOut, setImportsOut] = useState(0);
  const waiting = useRef(new Set<string>());
  const polls = useRef<JobPolls | null>(null);
  const hintsRef = useRef(hints);
  const restoredRef = useRef(initialQueue);

  useEffect(() => {
    hintsRef.current = hints;
  });

  useEffect(() => {
    const created = createJobPolls({
      getJob,
      intervalMs: FILES_POLL_INTERVAL_MS,
      onAnswer: (_path, job, jobId) => setQueue((current) => applyJobAnswer(current, jobId, job)),
    });
    polls.current = created;
    // A card saved mid-job goes on following its job.
    for (const item of unfinishedItems(restoredRef.current)) created.follow(item.path, item.jobId as string);
    return () => created.stopAll();
  }, []);

  const begin = (paths: readonly string[]) => {
    for (const path of paths) {
      waiting.current.add(path);
      polls.current?.forget(path);
    }
    setImportsOut((count) => count + 1);
  };
  const end = (paths: readonly string[]) => {
    for (const path of paths) waiting.current.delete(path);
    setImportsOut((count) => count - 1);
  };

  const copyEntryIn = useCallback(async (entry: Copyable) => {
    if (!entry.can_import || waiting.current.has(entry.path)) return;
    const paths = [entry.path];
    begin(paths);
    setQueue((current) => queueEntries(current, [entry]));
    try {
      const { result, retryFailure } = await importWithDuplicateConfirm(paths, hintsRef.current, deps);
      if (retryFailure) {
        setQueue((current) => failPaths(current, paths, failureText(retryFailure.failure)));
        return;
      }
      const jobId = result.jobs[0]?.job_id;
      if (!jobId) throw new Error(result.errors[0]?.error ?? "Import did not return a job.");
      setQueue((current) => setItemJobId(current, entry.path, jobId));
      polls.current?.follow(entry.path, jobId);
    } catch (failure) {
      setQueue((current) => failPaths(current, paths, failureText(failure)));
    } finally {
      end(paths);
    }
  }, []);

  /** Copies the entries to copy; nothing while another import request is out. */
  const copyEntriesIn = useCallback(async (entries: readonly Copyable[]) => {
    const copyable = entries.filter((entry) => entry.can_import);
    if (copyable.length === 0 || waiting.current.size > 0) return;
    const paths = copyable.map((entry) => entry.path);
    begin(paths);
    setQueue((current) => queueEntries(current, copyable));
    try {
      const { result, retryFailure } = await importWithDuplicateConfirm(paths, hintsRef.current, deps);
      setQueue((current) => {
        const answered = applyImportReply(current, result);
        return retryFailure ? failPaths(answered, retryFailure.paths, failureText(retryFailure.failure)) : answered;
      });
      for (const job of result.jobs) polls.current?.follow(job.path, job.job_id);
    } catch (failure) {
      setQueue((current) => failPaths(current, paths, failureText(failure)));
    } finally {
      end(paths);
    }
  }, []);

  const clearDoneItems = useCallback(() => setQueue(clearDone), []);

  return { queue, importsOut, copyEntryIn, copyEntriesIn, clearDoneItems };
}
