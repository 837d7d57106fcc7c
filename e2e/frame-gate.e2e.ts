// The vault gate in real Chromium when no archive server answers: the securing screen while
// discovery searches, then the unavailable screen with discovery's own message.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { describeNoCompatibleServer } from "../ui/api/discovery";
import { launchBrowser, openAppPage, screenshot, serveDist, type DistServer } from "./harness";

let dist: DistServer;
let browser: Browser;

beforeAll(async () => {
  dist = await serveDist();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await dist?.close();
});

it("shows Securing library... while discovery runs, then Server unavailable with its message", async () => {
  // Every server port is refused. The page's clock is faked so the 120 rounds of discovery, each
  // with its 500 ms pause, pass at the speed of the probes alone; rounds and rules stay as they are.
  const { context, page } = await openAppPage(browser, { serverPorts: [] });
  await page.clock.install();
  await page.goto(dist.url);

  await page.getByText("Securing library...").waitFor();
  await screenshot(page, "gate-securing");
  expect(await page.getByRole("button", { name: "Close window" }).count()).toBe(0);

  const unavailable = page.getByText("Server unavailable");
  const deadline = Date.now() + 100_000;
  while (!(await unavailable.isVisible())) {
    if (Date.now() > deadline) throw new Error("discovery did not give up");
    await page.clock.runFor(500);
  }
  await expect.poll(() => page.getByText(describeNoCompatibleServer([]), { exact: true }).count()).toBe(1);
  expect(await page.evaluate(() => localStorage.getItem("fw_api_url"))).toBeNull();
  await screenshot(page, "gate-unavailable");

  await page.getByRole("button", { name: "Retry" }).click();
  await page.getByText("Securing library...").waitFor();
  await context.close();
}, 150_000);
