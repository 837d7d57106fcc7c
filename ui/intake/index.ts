// The Intake subsystem: its page, and the pieces the Files page shares.
export { IntakePage } from "./IntakePage";
export { IntakeJobCard, type IntakeJobCardProps } from "./IntakeJobCard";
export { INTAKE_STEPS, litSegments } from "./intakeSteps";
export { sha256Hex } from "./sha256";
