// The shared widgets and component classes in real Chromium, under a palette other than the default.
import { rm } from "node:fs/promises";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { buildFixture, launchBrowser, openAppPage, screenshot, serveDist, type DistServer } from "./harness";

let dist: DistServer;
let browser: Browser;
let fixtureDir = "";

beforeAll(async () => {
  const fixture = await buildFixture("widgets");
  fixtureDir = fixture.dir;
  dist = await serveDist(fixture);
  browser = await launchBrowser();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await dist?.close();
  if (fixtureDir) await rm(fixtureDir, { recursive: true, force: true });
});

it("re-tints the listed cyan and sky shades of the badges and bars, and nothing else", async () => {
  const { context, page } = await openAppPage(browser);
  await page.goto(dist.url);
  await page.getByText("Restored from 2 minutes ago.").waitFor();
  const colours = await page.evaluate(() => {
    const style = (selector: string) => getComputedStyle(document.querySelector(selector) as Element);
    return {
      technicalText: style('[data-badge="technical"] .badge').color,
      technicalBackground: style('[data-badge="technical"] .badge').backgroundColor,
      technicalBorder: style('[data-badge="technical"] .badge').borderTopColor,
      documentsBar: style('[data-bar="documents"]').backgroundColor,
      mediaBar: style('[data-bar="media"]').backgroundColor,
      ownCategory: style('[data-badge="My own"] .badge').color,
      miscellaneous: style('[data-badge="miscellaneous"] .badge').color,
    };
  });
  expect(colours.technicalText).toBe("rgb(255, 122, 0)");
  expect(colours.documentsBar).toBe("rgb(255, 122, 0)");
  expect(colours.technicalBackground).not.toContain("255, 122, 0");
  expect(colours.technicalBorder).not.toContain("255, 122, 0");
  expect(colours.mediaBar).not.toContain("255, 122, 0");
  expect(colours.ownCategory).toBe(colours.miscellaneous);
  await screenshot(page, "widgets");
  await context.close();
});

it("shows five key concepts, the media label and the form with blanks on a card", async () => {
  const { context, page } = await openAppPage(browser);
  await page.goto(dist.url);
  const card = page.getByRole("button", { name: /Harbour survey field notes/ });
  await card.waitFor();
  for (const text of [
    "field note set",
    "Document",
    "tides",
    "survey",
    "Coastal engineering",
    "technical/surveys/2026",
  ]) {
    expect(await card.getByText(text, { exact: true }).count()).toBe(1);
  }
  expect(await card.getByText("spring", { exact: true }).count()).toBe(0);
  expect(await card.getByText("Coastal engineering").evaluate((node) => getComputedStyle(node).color)).toBe(
    "rgb(192, 132, 252)",
  );
  await context.close();
});
