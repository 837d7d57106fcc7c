import type { Page } from "playwright-core";

/**
 * Waits until the page has written its snapshot under `key` with a payload that holds every member
 * of `expected` (compared as JSON). Pages write their snapshot a moment after the last change, so a
 * test that leaves the page waits for the write the page itself makes, not for a fixed time.
 */
export async function waitForPageSnapshot(
  page: Page,
  key: string,
  expected: Record<string, unknown>,
  timeout = 30_000,
): Promise<void> {
  await page.waitForFunction(
    ({ key, expected }) => {
      const stored = localStorage.getItem(key);
      if (!stored) return false;
      try {
        const payload = (JSON.parse(stored) as { payload?: Record<string, unknown> }).payload ?? {};
        return Object.entries(expected).every(
          ([name, value]) => JSON.stringify(payload[name]) === JSON.stringify(value),
        );
      } catch {
        return false;
      }
    },
    { key, expected },
    { timeout, polling: 50 },
  );
}
