// The Intake subsystem: its page, and the job card and job poller it shares with the Files page.
// Those two live in the frame, as features never import each other.
export { IntakePage } from "./IntakePage";
export { sha256Hex } from "./sha256";
export { IntakeJobCard, createJobPolls } from "../frame";
