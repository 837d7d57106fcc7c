// The Search page in real Chromium against the real archive server: suggestions from the ledger
// while typing, full-text results on Enter, a category chip, the way to the Explorer and back,
// the kept query across visits, and a server that stops answering.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { FrameworkRecord } from "../ui/api";
import {
  hasServerBinary,
  importFiles,
  launchBrowser,
  openAppPage,
  screenshot,
  serveDist,
  serverJson,
  startServer,
  type DistServer,
  type SeedFile,
  type TestServer,
  waitForPageSnapshot,
} from "./harness";

const SEED: SeedFile[] = [
  {
    name: "harbour-survey.txt",
    content: "Harbour survey\n\nTide gauge readings from the north pier of the harbour.\n",
  },
  { name: "harbour-lights.md", content: "# Harbour lights\n\nThe lighthouse keeper's log of the harbour lamps.\n" },
  {
    name: "tax-return-2025.txt",
    content: "Tax return 2025\n\nIncome tax return with invoice totals and the yearly budget.\n",
  },
  { name: "orchard-journal.txt", content: "Orchard journal\n\nPruning notes from the orchard and the meadow.\n" },
  { name: "station-data.csv", content: "station,reading\nharbour,4.2\nmeadow,3.9\n" },
];

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const SNAPSHOT_KEY = "velmora.page_snapshot.v1.search";
const field = () => page.getByRole("searchbox", { name: "Search the archive" });
const panel = () => page.getByTestId("search-suggestions");
const countLine = () => page.getByTestId("search-count-line");
const cards = () => page.getByRole("region", { name: "Search results" }).getByRole("button");
const chip = (name: string) =>
  page.getByRole("group", { name: "Category filter" }).getByRole("button", { name, exact: true });
const countText = (count: number, tail: string) => `${count} result${count === 1 ? "" : "s"} for ${tail}`;

async function serverSearch(query: string, category?: string): Promise<FrameworkRecord[]> {
  const params = new URLSearchParams({ q: query, ...(category ? { category } : {}) });
  return (await serverJson<{ results: FrameworkRecord[] }>(server.base, `/api/frameworks/search?${params}`)).results;
}

/** Runs `query` from the field and waits until the page shows its results. */
async function search(query: string): Promise<FrameworkRecord[]> {
  await field().fill(query);
  await field().press("Enter");
  const expected = await serverSearch(query);
  await expect
    .poll(() => countLine().textContent(), { timeout: 30_000 })
    .toBe(countText(expected.length, `"${query}"`));
  return expected;
}

describe.skipIf(!hasServerBinary())("Search page", () => {
  beforeAll(async () => {
    server = await startServer();
    await importFiles(server.base, SEED);
    dist = await serveDist();
    browser = await launchBrowser();
  });

  // Every test starts on a fresh page with nothing kept from an earlier one.
  beforeEach(async () => {
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await page.goto(`${dist.url}/search`);
    await page.getByRole("heading", { name: "Search" }).waitFor({ timeout: 30_000 });
    await page.getByText("Type a query and press Enter").waitFor();
  });

  afterEach(async () => {
    await context?.close();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("suggests from the ledger while typing, with the focus in the field", async () => {
    expect(await field().evaluate((input) => input === document.activeElement)).toBe(true);
    await field().pressSequentially("harb", { delay: 30 });
    await panel().waitFor();
    const rows = panel().getByRole("button");
    const files = panel().locator("[data-suggestion-type=file]");
    await expect
      .poll(async () => (await files.allTextContents()).filter((text) => text.startsWith("Harbour")).length)
      .toBe(2);
    expect(await rows.count()).toBeLessThanOrEqual(9);
    await screenshot(page, "search-suggestions");
  });

  it("shows the server's results on Enter, and a card leads to the Explorer and Back returns", async () => {
    await field().pressSequentially("harb", { delay: 30 });
    await panel().waitFor();
    const expected = await search("harb");
    expect(expected.length).toBeGreaterThan(0);
    expect(await cards().locator("h3").allTextContents()).toEqual(expected.map((item) => item.title));
    expect(await panel().count()).toBe(0);
    await screenshot(page, "search-results");

    await waitForPageSnapshot(page, SNAPSHOT_KEY, { query: "harb", category: null });
    await cards().first().click();
    await page.waitForURL(`${dist.url}/explorer?path=${encodeURIComponent(expected[0].path)}`);
    await page.getByTestId("explorer-page").waitFor();
    await page.goBack();
    await page.waitForURL(`${dist.url}/search`);
    await page.getByText(/^Restored from just now\.$/).waitFor();
    expect(await field().inputValue()).toBe("harb");
    await page.getByRole("button", { name: "Refresh" }).click();
    await expect.poll(() => countLine().textContent()).toBe(countText(expected.length, `"harb"`));
  });

  it("filters by a chip, and keeps query and chip when the user leaves and comes back", async () => {
    await search("harb");
    await chip("documents").click();
    const expected = await serverSearch("harb", "documents");
    const inDocuments = countText(expected.length, `"harb" in documents`);
    await expect.poll(() => countLine().textContent()).toBe(inDocuments);
    expect(await chip("documents").getAttribute("aria-pressed")).toBe("true");
    expect(await cards().locator("h3").allTextContents()).toEqual(expected.map((item) => item.title));
    await page.mouse.move(0, 0);
    await screenshot(page, "search-chip");

    await waitForPageSnapshot(page, SNAPSHOT_KEY, { query: "harb", category: "documents" });
    await page.getByRole("link", { name: "Dashboard" }).click();
    await page.waitForURL(`${dist.url}/`);
    await page.getByRole("link", { name: "Search" }).click();
    await page.waitForURL(`${dist.url}/search`);
    await page.getByText(/^Restored from just now\.$/).waitFor();
    expect(await field().inputValue()).toBe("harb");
    expect(await chip("documents").getAttribute("aria-pressed")).toBe("true");
    await panel().waitFor();
    expect(await countLine().count()).toBe(0);

    await page.getByRole("button", { name: "Clear", exact: true }).click();
    await page.getByText("Type a query and press Enter").waitFor();
    expect(await page.getByText(/^Restored from/).count()).toBe(0);
    expect(await page.evaluate((key) => localStorage.getItem(key), SNAPSHOT_KEY)).toBeNull();
  });

  it("sends any text as typed and shows what the server found for it", async () => {
    const expected = await search('  "tax" AND (return  ');
    expect(expected.length).toBeGreaterThan(0);
    await field().fill("");
    await field().press("Enter");
    await page.getByText("Type a query and press Enter").waitFor();
  });

  it("shows a failed search in the red box and keeps the results shown before it", async () => {
    const found = await search("orchard");
    const before = await cards().locator("h3").allTextContents();
    expect(before).toEqual(found.map((item) => item.title));
    expect(before.length).toBeGreaterThan(0);
    await server.stop();
    await field().fill("meadow");
    await field().press("Enter");
    const alert = page.getByRole("alert");
    await alert.waitFor();
    expect((await alert.textContent())?.length).toBeGreaterThan(0);
    expect(await cards().locator("h3").allTextContents()).toEqual(before);
    expect(await countLine().textContent()).toMatch(/ for "orchard"$/);
    await screenshot(page, "search-error");
  });
});
