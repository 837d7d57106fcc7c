// The Intake subsystem: its page. Its job card lives in the frame, which the Files page shares.
export { IntakePage } from "./IntakePage";
export { sha256Hex } from "./sha256";
