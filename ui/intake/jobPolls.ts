// Follows ingestion jobs until the server reports them done or failed. Each
// job has at most one request in flight: the next poll is timed from the
// previous answer, so a slow server never gets overlapping polls whose late
// answers could arrive out of order.

import type { IntakeJob } from "../api";
import { isFinishedStatus } from "./intakeSteps";

export const INTAKE_POLL_INTERVAL_MS = 800;
export const FILES_POLL_INTERVAL_MS = 900;

export interface JobPollsOptions {
  getJob: (jobId: string) => Promise<IntakeJob>;
  /** Called with every answer, for the items with this id that hold this job. */
  onAnswer: (localId: string, job: IntakeJob, jobId: string) => void;
  intervalMs?: number;
}

export interface JobPolls {
  /** Starts following a job; a job already followed is not followed twice. */
  follow(localId: string, jobId: string): void;
  /** Stops following the jobs of the items with this id (they were removed). */
  forget(localId: string): void;
  /** Stops every poll; answers still on their way are dropped. */
  stopAll(): void;
  /** How many jobs are being followed. */
  readonly active: number;
}

export function createJobPolls({ getJob, onAnswer, intervalMs = INTAKE_POLL_INTERVAL_MS }: JobPollsOptions): JobPolls {
  /** Per followed job: its item id, and the timer of its next poll (null while a poll is out). */
  const followed = new Map<string, { localId: string; timer: ReturnType<typeof setTimeout> | null }>();
  let stopped = false;

  const stop = (jobId: string) => {
    const timer = followed.get(jobId)?.timer;
    if (timer) clearTimeout(timer);
    followed.delete(jobId);
  };

  const schedule = (localId: string, jobId: string) => {
    followed.set(jobId, {
      localId,
      timer: setTimeout(() => {
        followed.set(jobId, { localId, timer: null });
        getJob(jobId).then(
          (job) => {
            if (stopped || !followed.has(jobId)) return;
            onAnswer(localId, job, jobId);
            if (isFinishedStatus(job.status)) stop(jobId);
            else schedule(localId, jobId);
          },
          () => stop(jobId),
        );
      }, intervalMs),
    });
  };

  return {
    follow(localId, jobId) {
      if (stopped || followed.has(jobId)) return;
      schedule(localId, jobId);
    },
    forget(localId) {
      for (const [jobId, entry] of [...followed]) if (entry.localId === localId) stop(jobId);
    },
    stopAll() {
      stopped = true;
      for (const jobId of [...followed.keys()]) stop(jobId);
    },
    get active() {
      return followed.size;
    },
  };
}
