// The sign-in redirect target as a browser meets it: a plain page under a policy that allows
// nothing, refusing an answer without a valid state.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { hasServerBinary, launchBrowser, openAppPage, screenshot, startServer, type TestServer } from "./harness";

describe.skipIf(!hasServerBinary() && !process.env.CI)("connector sign-in callback page", () => {
  let server: TestServer;
  let browser: Browser;

  beforeAll(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.stop();
  });

  it("refuses a forged state with a readable page and runs nothing", async () => {
    const { context, page } = await openAppPage(browser, { serverPorts: [server.port] });
    try {
      const answer = await page.goto(
        `${server.base}/api/connectors/google/callback?code=c&state=forged&error_description=<script>x</script>`,
      );
      expect(answer?.status()).toBe(400);
      expect(answer?.headers()["content-security-policy"]).toBe("default-src 'none'");
      await expect(page.locator("h1").textContent()).resolves.toBe("Sign-in not accepted");
      expect(await page.locator("body").textContent()).toContain("Start it again from VELM0.RA.");
      expect(await page.locator("script").count()).toBe(0);
      await screenshot(page, "connector-callback-refused");
    } finally {
      await context.close();
    }
  });
});
