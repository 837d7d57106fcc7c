// The Dashboard on a 10,000-item archive: the time from an in-app navigation to "/" until the
// signal row and "Recently Indexed" are drawn, beside the three raw reads the page makes, fetched
// in parallel from the same page; and the page's derived computations on the 1000-item ledger.
//
//   npx vitest run --config bench/vitest.bench.config.ts bench/dashboard_bench.ts
//   (VELMORA_BENCH_FILES=2000 for a smaller archive)
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";
import type { FrameworkRecord } from "../ui/api";
import {
  ageBuckets,
  domainKey,
  formKey,
  recentlyIndexed,
  salientItems,
  significanceCounts,
  significanceKey,
  topCounts,
} from "../ui/dashboard/dashboardFigures";
import {
  importFiles,
  launchBrowser,
  openAppPage,
  serveDist,
  serverJson,
  startServer,
  type DistServer,
  type TestServer,
} from "../e2e/harness";
import { generatedFiles, seededRandom, vocabulary } from "./generatedArchive";

const FILES = Number(process.env.VELMORA_BENCH_FILES) || 10_000;
const RUNS = 5;

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

/** Clicks the side bar's Dashboard link and waits, in the page, until both sections are in the document. */
async function timedNavigation(): Promise<number> {
  await page.getByRole("link", { name: "Settings" }).click();
  await page.waitForURL(/\/settings$/);
  return page.evaluate(
    () =>
      new Promise<number>((done) => {
        const drawn = () =>
          document.querySelector("[data-testid=dashboard-signal-row]") !== null &&
          document.querySelector("section[aria-label='Recently Indexed']") !== null;
        const link = document.querySelector<HTMLAnchorElement>("a[href='/']");
        if (!link) throw new Error("No link to the Dashboard.");
        const observer = new MutationObserver(() => {
          if (!drawn()) return;
          observer.disconnect();
          done(performance.now() - started);
        });
        observer.observe(document.body, { childList: true, subtree: true });
        const started = performance.now();
        link.click();
      }),
  );
}

/** The page's three reads, fetched raw and in parallel from the same page. */
function timedRawReads(base: string): Promise<number> {
  return page.evaluate(async (serverBase) => {
    const started = performance.now();
    await Promise.all(
      ["/api/status", "/api/frameworks?limit=30", "/api/frameworks?limit=1000"].map((path) =>
        fetch(serverBase + path).then((answer) => answer.json()),
      ),
    );
    return performance.now() - started;
  }, base);
}

function derivedValues(items: FrameworkRecord[]) {
  const states = topCounts(items, significanceKey);
  return [
    topCounts(items, domainKey),
    topCounts(items, formKey),
    states,
    ageBuckets(items, Date.now()),
    significanceCounts(states),
    salientItems(items),
    recentlyIndexed(items.slice(0, 30)),
  ];
}

describe("Dashboard benchmark", () => {
  beforeAll(async () => {
    server = await startServer();
    const random = seededRandom(7);
    const started = performance.now();
    await importFiles(server.base, generatedFiles(FILES, random, vocabulary(random)));
    console.log(`seeded ${FILES} files in ${((performance.now() - started) / 1000).toFixed(1)} s`);
    dist = await serveDist();
    browser = await launchBrowser();
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await page.goto(`${dist.url}/`);
    await page.getByTestId("dashboard-signal-row").waitFor({ timeout: 60_000 });
  });

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("draws the page beside the raw reads", async () => {
    // One warm-up of each, so both sides meet a warm server and a loaded script.
    await timedNavigation();
    await timedRawReads(server.base);
    const pageMs: number[] = [];
    const rawMs: number[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      pageMs.push(await timedNavigation());
      rawMs.push(await timedRawReads(server.base));
    }

    const { items } = await serverJson<{ items: FrameworkRecord[] }>(server.base, "/api/frameworks?limit=1000");
    for (let i = 0; i < 5; i += 1) derivedValues(items);
    const derivedMs: number[] = [];
    for (let i = 0; i < 21; i += 1) {
      const started = performance.now();
      derivedValues(items);
      derivedMs.push(performance.now() - started);
    }

    const pageMedian = median(pageMs);
    const rawMedian = median(rawMs);
    console.log(
      [
        `archive: ${FILES} items; median of ${RUNS} runs`,
        `dashboard navigation to signal row + Recently Indexed: ${pageMedian.toFixed(1)} ms  (runs ${pageMs.map((ms) => ms.toFixed(0)).join(", ")})`,
        `three raw GETs in parallel (baseline):               ${rawMedian.toFixed(1)} ms  (runs ${rawMs.map((ms) => ms.toFixed(0)).join(", ")})`,
        `ratio: ${(pageMedian / rawMedian).toFixed(2)} x (goal <= 1.5 x)`,
        `derived computations on ${items.length} items: median ${median(derivedMs).toFixed(2)} ms`,
      ].join("\n"),
    );
  });
});
