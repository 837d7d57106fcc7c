import { INTAKE_JOB_STEPS, type IntakeJob } from "../api";

/** The three progress texts the server reports while it ingests a file, in order. */
export const INTAKE_STEPS = INTAKE_JOB_STEPS;

export function isFinishedStatus(status: string | null | undefined): boolean {
  return status === "done" || status === "failed";
}

/**
 * Which of the three progress segments are lit: all of them once the job is
 * done; otherwise every step up to and including the reported one. A progress
 * text outside the known steps lights none.
 */
export function litSegments(job: Pick<IntakeJob, "status" | "progress">): boolean[] {
  if (job.status === "done") return INTAKE_STEPS.map(() => true);
  const reached = INTAKE_STEPS.findIndex((step) => step === job.progress);
  return INTAKE_STEPS.map((_, index) => reached >= index);
}
