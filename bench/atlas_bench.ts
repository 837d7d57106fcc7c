// The map pages at scale, in real Chromium:
// - layout of 10,000 generated items (clusters, items, particles, edges from 20,000 graph edges)
//   and the constellation's layout of the same items, beside a plain loop over the records that
//   reads the same fields and hashes each path once (a fixture built with the interface's settings);
// - a pan of the Atlas at 5,000 items through the page's own path (pending view, animation frame,
//   redraw), 300 frames: the work per frame beside a plain loop that fills one disc per item and
//   particle on the same canvas, and the frame interval beside an empty animation-frame loop;
// - the graph answer of the real server at 10,000 imported items, beside a 5,000-item list answer.
//
//   npx vitest run --config bench/vitest.bench.config.ts bench/atlas_bench.ts
//   (VELMORA_BENCH_FILES=2000 for a smaller archive)
import { rm } from "node:fs/promises";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";
import {
  buildFixture,
  importFiles,
  launchBrowser,
  openAppPage,
  serveDist,
  startServer,
  type DistServer,
  type TestServer,
} from "../e2e/harness";
import { generatedGraph } from "./atlasGraph";
import { generatedFiles, seededRandom, vocabulary } from "./generatedArchive";

const FILES = Number(process.env.VELMORA_BENCH_FILES) || 10_000;
const LAYOUT_ITEMS = 10_000;
const PAN_ITEMS = 5_000;
const FRAMES = 300;

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const p95 = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.95)];
const ms = (value: number) => `${value.toFixed(2)} ms`;

// Times every animation-frame callback the page asks for; the bench's own loops use the original.
const FRAME_PROBE = `(() => {
  const original = window.requestAnimationFrame.bind(window);
  window.__originalFrame = original;
  window.__frameWork = [];
  window.__frameTimes = [];
  window.requestAnimationFrame = (callback) => original((time) => {
    const started = performance.now();
    callback(time);
    window.__frameWork.push(performance.now() - started);
    window.__frameTimes.push(time);
  });
})();`;

async function layoutFigures(): Promise<string[]> {
  const fixture = await buildFixture("atlas-bench");
  const fixtureDist = await serveDist(fixture);
  try {
    const { page: fixturePage, context: fixtureContext } = await openAppPage(browser);
    await fixturePage.goto(`${fixtureDist.url}/`);
    await fixturePage.waitForFunction(() => document.body.dataset.ready === "true");
    const figures = await fixturePage.evaluate(
      ([items, runs]) =>
        (
          globalThis as unknown as {
            atlasLayoutBench: (i: number, e: number, r: number) => Record<string, number>;
          }
        ).atlasLayoutBench(items, items * 2, runs),
      [LAYOUT_ITEMS, 15],
    );
    await fixtureContext.close();
    return [
      `layout of ${LAYOUT_ITEMS} items, ${LAYOUT_ITEMS * 2} graph edges; median of 15 runs (goal <= 50 ms each)`,
      `  atlas (clusters, items, particles, edges): ${ms(figures.atlas)}`,
      `  constellation layout:                      ${ms(figures.constellation)}`,
      `  plain loop over the records (baseline):    ${ms(figures.loop)}`,
    ];
  } finally {
    await fixtureDist.close();
    await rm(fixture.dir, { recursive: true, force: true });
  }
}

async function panFigures(): Promise<string[]> {
  const graph = generatedGraph(PAN_ITEMS, PAN_ITEMS * 2);
  await page.addInitScript(FRAME_PROBE);
  await page.route("**/api/frameworks/graph", (route) => route.fulfill({ json: graph }));
  await page.goto(`${dist.url}/graph`);
  await page.getByTestId("atlas-canvas").waitFor({ timeout: 60_000 });
  await page.waitForTimeout(500);
  const result = await page.evaluate(async (frames) => {
    type Probe = {
      __originalFrame: (cb: FrameRequestCallback) => number;
      __frameWork: number[];
      __frameTimes: number[];
    };
    const probe = window as unknown as Probe;
    const next = () => new Promise<number>((done) => probe.__originalFrame(done));
    const canvas = document.querySelector<HTMLCanvasElement>("[data-testid=atlas-canvas]")!;
    const target = canvas.parentElement!;
    const box = target.getBoundingClientRect();
    const at = (dx: number) => ({
      clientX: box.left + box.width * 0.8 + dx,
      clientY: box.top + box.height * 0.6,
      bubbles: true,
    });

    // The empty loop first, in the same page.
    const empty: number[] = [];
    let last = await next();
    for (let i = 0; i < frames; i += 1) {
      const now = await next();
      empty.push(now - last);
      last = now;
    }

    probe.__frameWork.length = 0;
    probe.__frameTimes.length = 0;
    target.dispatchEvent(new MouseEvent("mousedown", at(0)));
    for (let i = 1; probe.__frameWork.length < frames; i += 1) {
      target.dispatchEvent(new MouseEvent("mousemove", at(((i % 80) - 40) * 2)));
      await next();
    }
    target.dispatchEvent(new MouseEvent("mouseup", at(0)));
    const work = probe.__frameWork.slice(0, frames);
    const times = probe.__frameTimes.slice(0, frames);
    const intervals = times.slice(1).map((time, i) => time - times[i]);

    // One disc per item and particle on the same canvas, the same number of times.
    const context = canvas.getContext("2d")!;
    const discs = (window as unknown as { __discs?: number }).__discs ?? 0;
    const colours = ["#22d3ee", "#f472b6", "#a3e635", "#fbbf24", "#818cf8"];
    const plain: number[] = [];
    const plainTimes: number[] = [];
    for (let i = 0; i < frames; i += 1) {
      plainTimes.push(await next());
      const started = performance.now();
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.clearRect(0, 0, canvas.width, canvas.height);
      for (let d = 0; d < discs; d += 1) {
        context.fillStyle = colours[d % colours.length];
        context.globalAlpha = 0.5 + (d % 5) / 10;
        context.beginPath();
        context.arc((d * 37 + i) % canvas.width, (d * 53) % canvas.height, 3, 0, Math.PI * 2);
        context.fill();
      }
      plain.push(performance.now() - started);
    }
    const plainIntervals = plainTimes.slice(1).map((time, i) => time - plainTimes[i]);
    return { work, intervals, empty, plain, plainIntervals };
  }, FRAMES);
  return [
    `pan at ${PAN_ITEMS} items, ${FRAMES} frames`,
    `  work per frame p95 (goal <= 16.7 ms):      ${ms(p95(result.work))}  (median ${ms(median(result.work))})`,
    `  plain disc loop p95 (baseline):            ${ms(p95(result.plain))}  (median ${ms(median(result.plain))})`,
    `  frame interval p95:                        ${ms(p95(result.intervals))}`,
    `  empty frame loop interval p95 (baseline):  ${ms(p95(result.empty))}`,
    `  disc loop, one redraw a frame, interval p95: ${ms(p95(result.plainIntervals))} (what presenting a redrawn canvas costs here)`,
    `  ratio: ${(p95(result.intervals) / p95(result.empty)).toFixed(2)} x (goal <= 1.1 x)`,
  ];
}

async function answerFigures(): Promise<string[]> {
  const timedGet = async (path: string) => {
    const started = performance.now();
    const answer = await fetch(`${server.base}${path}`);
    const body = await answer.arrayBuffer();
    return {
      ms: performance.now() - started,
      bytes: body.byteLength,
      json: JSON.parse(new TextDecoder().decode(body)),
    };
  };
  await timedGet("/api/frameworks/graph");
  const graphRuns = [];
  const listRuns = [];
  for (let i = 0; i < 5; i += 1) {
    graphRuns.push(await timedGet("/api/frameworks/graph"));
    listRuns.push(await timedGet("/api/frameworks?limit=5000"));
  }
  const [graph] = graphRuns;
  return [
    `graph answer at ${FILES} imported items; median of 5`,
    `  GET /api/frameworks/graph:                 ${ms(median(graphRuns.map((r) => r.ms)))}, ${(graph.bytes / 1e6).toFixed(2)} MB, ${graph.json.nodes.length} nodes, ${graph.json.edges.length} edges`,
    `  GET /api/frameworks?limit=5000 (baseline): ${ms(median(listRuns.map((r) => r.ms)))}, ${(listRuns[0].bytes / 1e6).toFixed(2)} MB`,
  ];
}

describe("Atlas benchmark", () => {
  beforeAll(async () => {
    server = await startServer();
    const random = seededRandom(7);
    const started = performance.now();
    await importFiles(server.base, generatedFiles(FILES, random, vocabulary(random)));
    console.log(`seeded ${FILES} files in ${((performance.now() - started) / 1000).toFixed(1)} s`);
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("lays out, pans and answers at scale", async () => {
    // The fixture is served and closed first: both use the one interface port.
    const lines = await layoutFigures();
    dist = await serveDist();
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    // The disc count of the pan baseline: one per item and particle (one particle each at 5,000).
    await page.addInitScript(`window.__discs = ${PAN_ITEMS * 2};`);
    lines.push(...(await panFigures()), ...(await answerFigures()));
    console.log(lines.join("\n"));
  });
});
