// The Files page's cached scan of a ~50,000-file tree: the time from the click on "Cached scan"
// until the tree's recursive size is drawn in its row, beside the raw scan request fetched from
// the same kind of page. Both run on a fresh server (an empty scan cache), median of 3 each.
//
//   npx vitest run --config bench/vitest.bench.config.ts bench/files_scan_page_bench.ts
//   (VELMORA_BENCH_FOLDERS=100 for a smaller tree)
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";
import { launchBrowser, openAppPage, serveDist, startServer, type DistServer } from "../e2e/harness";
import { formatBytes } from "../ui/files/formats";
import { seededRandom } from "./generatedArchive";

const FOLDERS = Number(process.env.VELMORA_BENCH_FOLDERS) || 500;
const FILES_PER_FOLDER = 100;
const RUNS = 3;

let scratch: string;
let parent: string;
let tree: string;
let treeBytes = 0;
let dist: DistServer;
let browser: Browser;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function makeTree() {
  const random = seededRandom(20);
  const branches = Math.max(1, Math.floor(FOLDERS / 20));
  for (let index = 0; index < FOLDERS; index += 1) {
    const folder = join(tree, `branch-${index % branches}`, `folder-${index}`);
    mkdirSync(folder, { recursive: true });
    for (let number = 0; number < FILES_PER_FOLDER; number += 1) {
      const size = 16 + Math.floor(random() * 4080);
      writeFileSync(join(folder, `note-${number}.txt`), Buffer.alloc(size, 97));
      treeBytes += size;
    }
  }
}

/** A fresh server (empty scan cache) and a Files page showing the tree's parent without a scan. */
async function openParent() {
  const server = await startServer();
  const { context, page } = await openAppPage(browser, { serverPorts: [server.port] });
  await page.goto(`${dist.url}/files`);
  // The roots first: the page is mounted for good once its first listing is drawn.
  await page.locator(`[data-testid=files-entry][data-path="/"]`).waitFor({ timeout: 60_000 });
  const field = page.getByLabel("Folder path");
  await field.fill(parent);
  await field.press("Enter");
  await page
    .locator(`[data-testid=files-entry][data-path="${tree}"]`)
    .waitFor({ timeout: 60_000 })
    .catch(async (error: unknown) => {
      await page.screenshot({ path: join(tmpdir(), "files-bench-failure.png") });
      throw error;
    });
  const close = async () => {
    await context.close();
    await server.stop();
  };
  return { server, page, close };
}

/** The raw scan request, fetched from the page. */
async function rawScan(): Promise<number> {
  const { server, page, close } = await openParent();
  try {
    return await page.evaluate(
      async ([base, path]) => {
        const started = performance.now();
        const answer = await fetch(`${base}/api/files/browse?path=${encodeURIComponent(path)}&scan=true`);
        await answer.json();
        return performance.now() - started;
      },
      [server.base, parent] as const,
    );
  } finally {
    await close();
  }
}

/** From the click on "Cached scan" to the tree's size in its row. */
async function pageScan(): Promise<number> {
  const { page, close } = await openParent();
  try {
    return await page.evaluate(
      ([path, sizeText]) =>
        new Promise<number>((done) => {
          const drawn = () => {
            const row = document.querySelector(`[data-testid=files-entry][data-path="${path}"]`);
            return row?.querySelectorAll("[role=cell]")[2]?.textContent === sizeText;
          };
          const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Cached scan");
          if (!button) throw new Error("No Cached scan button.");
          const observer = new MutationObserver(() => {
            if (!drawn()) return;
            observer.disconnect();
            done(performance.now() - started);
          });
          observer.observe(document.body, { childList: true, subtree: true, characterData: true });
          const started = performance.now();
          button.click();
        }),
      [tree, formatBytes(treeBytes)] as const,
    );
  } finally {
    await close();
  }
}

describe("Files scan through the page", () => {
  beforeAll(async () => {
    scratch = mkdtempSync(join(tmpdir(), "velmora-files-page-bench-"));
    parent = join(scratch, "sources");
    tree = join(parent, "tree");
    const started = performance.now();
    makeTree();
    console.log(
      `tree: ${FOLDERS * FILES_PER_FOLDER} files in ${FOLDERS} folders, ${treeBytes} bytes, made in ${(
        (performance.now() - started) /
        1000
      ).toFixed(1)} s`,
    );
    dist = await serveDist();
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it("reports the page's cached scan beside the raw request", async () => {
    const raw: number[] = [];
    const drawn: number[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      raw.push(await rawScan());
      drawn.push(await pageScan());
    }
    const ratio = median(drawn) / median(raw);
    console.log(`raw scan request (baseline): median ${median(raw).toFixed(1)} ms  [${raw.map((v) => v.toFixed(0))}]`);
    console.log(
      `click to size drawn:        median ${median(drawn).toFixed(1)} ms  [${drawn.map((v) => v.toFixed(0))}]  ` +
        `${ratio.toFixed(2)}x the raw request (goal <= 1.5x: ${ratio <= 1.5 ? "met" : "MISSED"})`,
    );
  });
});
