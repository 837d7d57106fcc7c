// The Intake subsystem: its page, and the pieces the Files page's copy queue uses too: the job
// card, its steps, the job poller and the failure text a card shows.
export { IntakePage } from "./IntakePage";
export { IntakeJobCard, type IntakeJobCardProps } from "./IntakeJobCard";
export { INTAKE_STEPS, isFinishedStatus, litSegments } from "./intakeSteps";
export {
  FILES_POLL_INTERVAL_MS,
  INTAKE_POLL_INTERVAL_MS,
  createJobPolls,
  type JobPolls,
  type JobPollsOptions,
} from "./jobPolls";
export { failureText } from "./failureText";
export { sha256Hex } from "./sha256";
