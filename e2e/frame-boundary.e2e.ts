// A page that fails to render, in real Chromium: the route error boundary keeps the shell alive.
import { rm } from "node:fs/promises";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  buildFixture,
  hasServerBinary,
  launchBrowser,
  openAppPage,
  screenshot,
  serveDist,
  startServer,
  type DistServer,
  type TestServer,
} from "./harness";

describe.skipIf(!hasServerBinary() && !process.env.CI)("route error boundary", () => {
  let server: TestServer;
  let dist: DistServer;
  let browser: Browser;
  let fixtureDir = "";

  beforeAll(async () => {
    const fixture = await buildFixture("render-failure");
    fixtureDir = fixture.dir;
    server = await startServer();
    dist = await serveDist(fixture);
    browser = await launchBrowser();
  }, 120_000);

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
    if (fixtureDir) await rm(fixtureDir, { recursive: true, force: true });
  });

  it('shows "View recovered safely" with the message, and "Try again" renders the page anew', async () => {
    const { context, page } = await openAppPage(browser, { serverPorts: [server.port] });
    const logged: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "error") logged.push(message.text());
    });
    await page.addInitScript(() => {
      window.__renderFailure = "Cannot read properties of undefined (reading 'theme')";
    });
    await page.goto(`${dist.url}/files`);

    const panel = page.getByRole("alert");
    await panel.getByText("View recovered safely").waitFor();
    expect(await panel.getByRole("heading", { name: "This view hit a render error." }).isVisible()).toBe(true);
    expect(await panel.locator("pre").textContent()).toBe("Cannot read properties of undefined (reading 'theme')");
    expect(logged.some((text) => text.includes("Route render failed"))).toBe(true);
    // The title bar, the side bar and the floating Archivist still work around the panel.
    expect(await page.getByRole("button", { name: "Close window" }).isVisible()).toBe(true);
    await page.getByTestId("archivist-bubble-layer").getByRole("button", { name: "Open archivist" }).click();
    await page.getByRole("list", { name: "Archivist conversation" }).getByRole("listitem").first().waitFor();
    await page.getByRole("button", { name: "Minimize archivist" }).click();
    await screenshot(page, "route-recovered");

    await page.getByRole("button", { name: "Try again" }).click();
    await panel.getByText("View recovered safely").waitFor();

    await page.evaluate(() => {
      window.__renderFailure = "";
    });
    await page.getByRole("button", { name: "Try again" }).click();
    await page.getByRole("heading", { name: "Files recovered" }).waitFor();

    await page.locator('nav a[href="/settings"]').click();
    await page.getByRole("main").getByRole("heading", { name: "Settings" }).waitFor();
    await context.close();
  });

  it("leaves the failure behind when the user moves to another page", async () => {
    const { context, page } = await openAppPage(browser, { serverPorts: [server.port] });
    await page.addInitScript(() => {
      window.__renderFailure = "broken";
    });
    await page.goto(`${dist.url}/files`);
    await page.getByText("View recovered safely").waitFor();
    await page.locator('nav a[href="/search"]').click();
    await page.getByRole("main").getByRole("heading", { name: "Search" }).waitFor();
    expect(await page.getByText("View recovered safely").count()).toBe(0);
    await context.close();
  });
});
