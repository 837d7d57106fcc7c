// The one pending palette save. It lives outside the page, so a save still waiting when the user
// leaves goes out all the same.
export const THEME_SAVE_DELAY_MS = 500;

let pending: ReturnType<typeof setTimeout> | null = null;

export function cancelThemeSave(): void {
  if (pending !== null) clearTimeout(pending);
  pending = null;
}

/** Replaces any pending save with this one, fired after the delay. */
export function scheduleThemeSave(send: () => void, delay = THEME_SAVE_DELAY_MS): void {
  cancelThemeSave();
  pending = setTimeout(() => {
    pending = null;
    send();
  }, delay);
}
