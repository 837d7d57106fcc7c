// The Dashboard in real Chromium against the real archive server: the empty archive, an archive
// seeded through the import endpoint, the two maintenance actions, the vault notice and a server
// that stops answering.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { FrameworkRecord, ServerStatus } from "../ui/api";
import {
  ageBuckets,
  countEntries,
  domainKey,
  formKey,
  libraryRootName,
  recentlyIndexed,
  salientItems,
  significanceCounts,
  significanceKey,
  topCounts,
  topMedia,
} from "../ui/dashboard/dashboardFigures";
import {
  enrolVault,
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
} from "./harness";

const NOTICE_TEXT =
  "API keys, metadata sidecars, and the local index are still stored in plaintext. Enable the vault before real data starts piling up.";
const PASSPHRASE = "harbour-lantern-passphrase";

const SEED: SeedFile[] = [
  {
    name: "tax-return-2025.txt",
    content: "Tax return 2025\n\nIncome tax return, invoice totals and the budget for the year.\n",
  },
  {
    name: "harbour-survey.md",
    content: "# Harbour survey\n\nTide gauge readings from the north pier, a research report.\n",
  },
  {
    name: "meeting-minutes.txt",
    content: "Meeting minutes\n\nProject plan review, action items and the audit policy memo.\n",
  },
  {
    name: "lease-contract.txt",
    content: "Lease contract\n\nThis contract between the parties sets the terms of the lease.\n",
  },
  {
    name: "garden-journal.txt",
    content: "Garden journal\n\nNotes on the kitchen garden, the orchard and the meadow.\n",
  },
  { name: "dataset.csv", content: "station,reading\nnorth,4.2\nsouth,3.9\n" },
  { name: "prototype.py", content: "def prototype():\n    return 'design sketch'\n" },
  { name: "thesis-draft.txt", content: "Thesis draft\n\nChapter one of the thesis on lighthouse history.\n" },
];

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const tile = (label: string | RegExp) =>
  page.getByTestId("stat-card").filter({ has: page.getByText(label, { exact: typeof label === "string" }) });
const tileValue = async (label: string | RegExp) => (await tile(label).locator("p").nth(1).textContent()) ?? "";
const rootLine = () => page.getByTestId("dashboard-root-line");
const strip = () => page.getByTestId("dashboard-result-strip");

async function ledger(limit: number): Promise<FrameworkRecord[]> {
  return (await serverJson<{ items: FrameworkRecord[] }>(server.base, `/api/frameworks?limit=${limit}`)).items;
}

/** Goes to another page and back through the side bar, as a person would, and waits for the figures. */
async function revisitDashboard() {
  await page.getByRole("link", { name: "Settings" }).click();
  await page.waitForURL(/\/settings$/);
  await page.getByRole("link", { name: "Dashboard" }).click();
  await page.waitForURL(`${dist.url}/`);
  await expect.poll(() => rootLine().textContent()).not.toBe("Loading...");
}

/** The texts of a signal panel's entries as "key count" lines. */
async function signalEntries(title: string): Promise<string[]> {
  return page
    .getByRole("region", { name: title, exact: true })
    .getByTestId("signal-entry")
    .evaluateAll((entries) =>
      entries.map((entry) => Array.from(entry.querySelectorAll("span"), (s) => s.textContent).join(" ")),
    );
}

/**
 * Gives the enclosing block an archive server of its own, seeded with `seed`, and each of its tests a
 * fresh page on the Dashboard with its figures shown.
 */
function dashboardOn(seed: readonly SeedFile[]) {
  beforeAll(async () => {
    server = await startServer();
    if (seed.length > 0) await importFiles(server.base, seed);
  });

  afterAll(async () => {
    await server?.stop();
  });

  beforeEach(async () => {
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await page.goto(`${dist.url}/`);
    await page.getByRole("heading", { name: "Dashboard" }).waitFor({ timeout: 30_000 });
    await expect.poll(() => rootLine().textContent()).not.toBe("Loading...");
  });

  afterEach(async () => {
    await context?.close();
  });
}

describe.skipIf(!hasServerBinary())("Dashboard", () => {
  beforeAll(async () => {
    dist = await serveDist();
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
  });

  describe("of an empty archive", () => {
    dashboardOn([]);

    it("shows an empty archive with its figures, the security notice and the way to the first file", async () => {
      const status = await serverJson<ServerStatus>(server.base, "/api/status");
      await page.getByText("No archive items indexed yet.").waitFor();
      expect(await page.getByText("Archive Telemetry").isVisible()).toBe(true);
      expect(await rootLine().textContent()).toBe(status.frameworks_root);
      expect(await tileValue("Total Indexed")).toBe("0");
      expect(await tileValue("Active Provider")).toBe(status.active_provider || "-");
      expect(await tileValue("Library Root")).toBe(libraryRootName(status.frameworks_root));
      expect(await tileValue("Top Media")).toBe("-");
      expect(
        await page.getByText("Search, structure, and approve rule changes with natural requests.").isVisible(),
      ).toBe(true);
      expect(await page.getByRole("heading", { name: "Security is off" }).isVisible()).toBe(true);
      expect(await page.getByText(NOTICE_TEXT).isVisible()).toBe(true);
      for (const hidden of ["Distribution", "Domains", "Temporal Activity", "Recently Indexed"]) {
        expect(await page.getByRole("heading", { name: hidden }).count(), hidden).toBe(0);
      }
      await screenshot(page, "dashboard-empty");
      await page.setViewportSize({ width: 560, height: 820 });
      await screenshot(page, "dashboard-empty-narrow");
      await page.setViewportSize({ width: 1280, height: 820 });

      for (const [name, scope, target] of [
        ["Drop your first file", page.getByTestId("dashboard-empty-state"), "/drop"],
        ["Open archivist", page.getByTestId("dashboard-empty-state"), "/archivist"],
        ["Open archivist", page.getByTestId("dashboard-tiles"), "/archivist"],
        ["Enable vault", page.getByRole("region", { name: "Security is off" }), "/settings"],
      ] as const) {
        await scope.getByRole("button", { name }).click();
        await page.waitForURL(`${dist.url}${target}`);
        await page.goBack();
        await page.getByText("No archive items indexed yet.").waitFor();
      }
    });

    // Last: the vault stays on for this server.
    it("drops the security notice once the vault is on", async () => {
      await enrolVault(server.base, PASSPHRASE);
      await page.reload();
      await page.getByLabel("Passphrase").fill(PASSPHRASE);
      await page.getByRole("button", { name: "Unlock vault" }).click();
      await page.getByRole("heading", { name: "Dashboard" }).waitFor();
      await expect.poll(() => rootLine().textContent()).not.toBe("Loading...");
      expect(await page.getByText("Security is off").count()).toBe(0);
      expect(await page.getByRole("button", { name: "Enable vault" }).count()).toBe(0);
    });
  });

  describe("of a seeded archive", () => {
    dashboardOn(SEED);

    it("shows the seeded archive's figures as the server reports them", async () => {
      const status = await serverJson<ServerStatus>(server.base, "/api/status");
      expect(status.indexed).toBe(SEED.length);
      await page.getByRole("heading", { name: "Recently Indexed" }).waitFor();

      expect(await tileValue("Total Indexed")).toBe(String(status.indexed));
      expect(await tileValue("Library Root")).toBe(libraryRootName(status.frameworks_root));
      const media = topMedia(status.by_media_kind);
      expect(media).not.toBeNull();
      expect(await tileValue(`Top Media (${media!.key})`)).toBe(String(media!.count));
      expect(await page.getByText("No archive items indexed yet.").count()).toBe(0);

      const distribution = await page
        .getByTestId("distribution-row")
        .evaluateAll((rows) =>
          rows.map((row) => Array.from(row.querySelectorAll("span"), (s) => s.textContent).join(" ")),
        );
      expect(distribution).toEqual(countEntries(status.by_category).map(({ key, count }) => `${key} ${count}`));
      const mediaMix = await page
        .getByTestId("media-row")
        .evaluateAll((rows) =>
          rows.map((row) => Array.from(row.querySelectorAll("span"), (s) => s.textContent).join(" ")),
        );
      expect(mediaMix).toEqual(countEntries(status.by_media_kind).map(({ key, count }) => `${key} ${count}`));
      // Each category bar is its share of the indexed count.
      const widths = await page
        .getByTestId("distribution-fill")
        .evaluateAll((fills) => fills.map((fill) => (fill as HTMLElement).style.width));
      expect(widths).toEqual(
        countEntries(status.by_category).map(({ count }) => `${(count / status.indexed!) * 100}%`),
      );

      const items = await ledger(1000);
      const asLines = (pairs: { key: string; count: number }[]) =>
        pairs.map(({ key, count }) => `${key.replaceAll("_", " ")} ${count}`);
      expect(await signalEntries("Domains")).toEqual(asLines(topCounts(items, domainKey)));
      expect(await signalEntries("Document Forms")).toEqual(asLines(topCounts(items, formKey)));
      const states = topCounts(items, significanceKey);
      expect(await signalEntries("Significance")).toEqual(asLines(states));
      const buckets = await page.getByTestId("age-bucket").allTextContents();
      expect(buckets).toEqual(ageBuckets(items, Date.now()).map(({ label, count }) => `${label}${count}`));
      const signal = await page.getByTestId("significance-bar").allTextContents();
      expect(signal).toEqual(significanceCounts(states).map(({ label, count }) => `${label}${count}`));
      expect(await page.getByTestId("salient-item").locator("span").first().allTextContents()).toEqual(
        salientItems(items)
          .slice(0, 1)
          .map((item) => item.title),
      );

      const recent = recentlyIndexed(await ledger(30));
      const cards = page.getByRole("region", { name: "Recently Indexed" }).getByRole("button");
      expect(await cards.count()).toBe(Math.min(6, SEED.length));
      expect(await cards.locator("h3").allTextContents()).toEqual(recent.map((item) => item.title));
      await screenshot(page, "dashboard-full");
      await page.getByTestId("dashboard-metric-row").scrollIntoViewIfNeeded();
      await screenshot(page, "dashboard-full-metrics");
      await page.setViewportSize({ width: 560, height: 820 });
      await screenshot(page, "dashboard-full-narrow");
      await page.setViewportSize({ width: 1280, height: 820 });

      await cards.first().click();
      await page.waitForURL(`${dist.url}/explorer?path=${encodeURIComponent(recent[0].path)}`);
      await page.goBack();
      await page.getByRole("heading", { name: "Recently Indexed" }).waitFor();
    });

    it("puts an item whose meaning was confirmed first in Recent / High Salience, and leads to it", async () => {
      const items = await ledger(1000);
      const chosen = items[items.length - 1];
      await serverJson(server.base, "/api/frameworks/metadata", {
        method: "PATCH",
        body: JSON.stringify({
          path: chosen.path,
          meaning: { ...(chosen.meaning ?? {}), significance_state: "lifetime", user_confirmed: true },
        }),
      });
      await revisitDashboard();
      const first = page.getByTestId("salient-item").first();
      await expect.poll(() => first.locator("span").first().textContent()).toBe(chosen.title);
      const place = chosen.domain || chosen.category;
      expect(await first.locator("span").nth(1).textContent()).toBe(place ? `lifetime / ${place}` : "lifetime");
      await first.click();
      await page.waitForURL(`${dist.url}/explorer?path=${encodeURIComponent(chosen.path)}`);
      await page.goBack();
      await page.getByTestId("salient-item").first().waitFor();
    });
  });

  // The scan and the review change the archive: a server of their own.
  describe("maintenance actions and a server that stops", () => {
    dashboardOn(SEED);

    it("runs the duplicate scan and the ontology review and shows both messages", async () => {
      const { errors } = await importFiles(server.base, [SEED[0]], { allowDuplicate: true });
      expect(errors).toEqual([]);
      await page.getByRole("button", { name: "Scan duplicates" }).click();
      const scanText =
        "Duplicate scan found 1 duplicate group(s). Intake will ask before creating another matching working copy.";
      await expect.poll(() => strip().textContent()).toBe(scanText);

      await page.getByRole("button", { name: "Review ontology" }).click();
      await expect.poll(() => strip().textContent()).toMatch(/^Ontology reviewed /);
      await expect.poll(() => page.getByRole("button", { name: "Review ontology" }).isEnabled()).toBe(true);
      const text = (await strip().textContent())!;
      const indexed = SEED.length + 1;
      expect(text).toMatch(
        new RegExp(
          `^Ontology reviewed ${indexed} item\\(s\\); updated \\d+; inferred meaning on \\d+\\. ${scanText.replace(/[().]/g, "\\$&")}$`,
        ),
      );
      // The review reloaded the figures: the duplicate now counts.
      await expect.poll(() => tileValue("Total Indexed")).toBe(String(indexed));
      await screenshot(page, "dashboard-messages");
      await page.setViewportSize({ width: 560, height: 820 });
      await screenshot(page, "dashboard-messages-narrow");
      await page.setViewportSize({ width: 1280, height: 820 });
    });

    // Last: it stops this server.
    it("shows a stopped server's failure after Refresh, not an empty archive", async () => {
      await page.getByRole("heading", { name: "Recently Indexed" }).waitFor();
      await server.stop();
      await page.getByRole("button", { name: "Refresh" }).click();
      await expect.poll(() => tileValue("Total Indexed")).toBe("-");
      const line = (await rootLine().textContent()) ?? "";
      expect(line).not.toBe("Loading...");
      expect(line.length).toBeGreaterThan(0);
      expect(await page.getByText("No archive items indexed yet.").count()).toBe(0);
      expect(await page.getByRole("heading", { name: "Distribution" }).count()).toBe(0);
      expect(await page.getByRole("heading", { name: "Recently Indexed" }).count()).toBe(1);
      await screenshot(page, "dashboard-server-stopped");
    });
  });
});
