// Coalesces bursts of changes into one save per delay window. A change starts
// the wait; later changes within it join that save instead of starting the
// wait again, so a page whose state changes more often than the delay (polls
// of many jobs) still saves at least once per window.

export interface SaveScheduler {
  /** Something changed: save within `delayMs`. */
  request(): void;
  /** Drop a save that has not run yet. */
  cancel(): void;
}

export function createSaveScheduler(delayMs: number, save: () => void): SaveScheduler {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    request() {
      if (timer !== null) return;
      timer = setTimeout(() => {
        timer = null;
        save();
      }, delayMs);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
