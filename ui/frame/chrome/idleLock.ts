// The vault's idle auto-lock: a timer that any user input starts again with its full period.

export const IDLE_INPUT_EVENTS = ["pointerdown", "keydown", "mousemove", "touchstart", "scroll"] as const;

// Browsers run a timer whose delay exceeds a signed 32-bit millisecond count at once, so a long
// period is waited out in steps of at most this length.
const MAX_TIMER_DELAY_MS = 2_147_483_647;

/** The idle period in milliseconds: the configured minutes, at least one minute. */
export function autoLockPeriodMs(autoLockMinutes: number | null | undefined): number {
  return autoLockMinutesUsed(autoLockMinutes) * 60_000;
}

/** The minutes the idle lock really waits: at least 1, and 1 for a value that is no number. */
export function autoLockMinutesUsed(autoLockMinutes: number | null | undefined): number {
  const minutes = typeof autoLockMinutes === "number" && Number.isFinite(autoLockMinutes) ? autoLockMinutes : 1;
  return Math.max(1, minutes);
}

/**
 * Calls `onIdle` once `periodMs` pass without input on `target`. Returns the function that
 * disarms the timer and removes the listeners.
 */
export function startIdleTimer(target: Window, periodMs: number, onIdle: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let deadline = 0;

  const wait = () => {
    const remaining = deadline - Date.now();
    if (remaining <= 0) {
      timer = undefined;
      onIdle();
      return;
    }
    timer = setTimeout(wait, Math.min(remaining, MAX_TIMER_DELAY_MS));
  };
  const restart = () => {
    if (timer !== undefined) clearTimeout(timer);
    deadline = Date.now() + periodMs;
    timer = setTimeout(wait, Math.min(periodMs, MAX_TIMER_DELAY_MS));
  };

  for (const name of IDLE_INPUT_EVENTS) target.addEventListener(name, restart, { passive: true });
  restart();

  return () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    for (const name of IDLE_INPUT_EVENTS) target.removeEventListener(name, restart);
  };
}
