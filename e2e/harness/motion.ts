import type { Page } from "playwright-core";

/**
 * Waits until every animation and transition on the page that has an end has reached it (the
 * endless ones, like a pulse, are left running), so what the page shows is its final state.
 */
export async function waitForAnimationsDone(page: Page, timeout = 10_000): Promise<void> {
  await page.waitForFunction(
    () =>
      document.getAnimations().every((animation) => {
        if (animation.playState !== "running" && !animation.pending) return true;
        return animation.effect?.getComputedTiming().endTime === Infinity;
      }),
    undefined,
    { timeout, polling: "raf" },
  );
}
