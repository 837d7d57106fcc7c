// The Explorer in real Chromium against the real archive server, seeded by uploading text files.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  hasServerBinary,
  launchBrowser,
  openAppPage,
  screenshot,
  serveDist,
  serverJson,
  startServer,
  type DistServer,
  type TestServer,
} from "./harness";

interface Seed {
  name: string;
  text: string;
  context_hint?: string;
}

const SEEDS: Seed[] = [
  {
    name: "harbour-survey-notes.txt",
    text: "Harbour survey field notes. Tide gauge readings at the north pier, sediment samples and a sketch of the breakwater.\n",
    context_hint: "harbour survey",
  },
  {
    name: "quarterly-tax-return.txt",
    text: "Quarterly tax return worksheet: invoice totals, receipts, deductions and the filing deadline for the accountant.\n",
    context_hint: "client work",
  },
  {
    name: "poem-for-the-sea.md",
    text: "# Poem for the sea\n\nA short poem, a verse about salt and light, drafted for the creative writing circle.\n",
  },
  {
    name: "build-script-notes.txt",
    text: "Build script notes: compile the server with cmake, run the unit tests, then package the release binary.\n",
  },
];

interface FrameworkItem {
  path: string;
  title: string;
  category?: string;
  tags?: string[];
  linked_entities?: { entity_id: string; name: string }[];
  meaning?: Record<string, unknown>;
}

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;

async function ingest(base: string, seed: Seed): Promise<void> {
  const form = new FormData();
  form.append("file", new Blob([seed.text], { type: "text/plain" }), seed.name);
  if (seed.context_hint) form.append("context_hint", seed.context_hint);
  const answer = await fetch(`${base}/api/ingest`, { method: "POST", body: form });
  if (!answer.ok) throw new Error(`ingest ${seed.name}: ${answer.status} ${await answer.text()}`);
  const { job_id } = (await answer.json()) as { job_id: string };
  for (let attempt = 0; attempt < 200; attempt += 1) {
    const job = await serverJson<{ status: string; error?: string }>(base, `/api/jobs/${job_id}`);
    if (job.status === "done") return;
    if (job.status === "failed") throw new Error(`ingest ${seed.name} failed: ${job.error}`);
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error(`ingest ${seed.name} did not finish`);
}

async function items(): Promise<FrameworkItem[]> {
  return (await serverJson<{ items: FrameworkItem[] }>(server.base, "/api/frameworks?limit=1000")).items;
}

describe.skipIf(!hasServerBinary())("Explorer page", () => {
  beforeAll(async () => {
    server = await startServer();
    for (const seed of SEEDS) await ingest(server.base, seed);
    dist = await serveDist();
    browser = await launchBrowser();
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await page.goto(`${dist.url}/explorer`);
    await page.getByText("Ontology stack").waitFor({ timeout: 30_000 });
  });

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("shows the meaning dashboard over the whole archive", async () => {
    await expect.poll(() => page.getByTestId("stack-card").count()).toBe(SEEDS.length);
    expect(await page.getByTestId("timeline-card").count()).toBe(SEEDS.length);
    expect((await items()).length).toBe(SEEDS.length);
    await screenshot(page, "explorer-dashboard");
  });
});
