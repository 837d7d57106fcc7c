// The Atlas in real Chromium against the real archive server, seeded with three domains. The
// canvas is read back where the layout puts each item, through the same mapping the page uses.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { FrameworkGraph } from "../ui/api";
import { layoutArtifactNodes, layoutDomainClusters, type AtlasNode, type AtlasPoint } from "../ui/atlas/atlasModel";
import { atlasHitTest, worldToScreen, type AtlasView } from "../ui/atlas/atlasView";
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
  type TestServer,
  waitForAnimationsDone,
} from "./harness";
import { ATLAS_SEEDS } from "./atlasSeeds";

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let openerDir: string;
let graph: FrameworkGraph;
let nodes: AtlasNode[];
let edges: FrameworkGraph["edges"];

const viewportBox = async () => (await page.locator("[data-map-viewport]").boundingBox())!;

/** The view the overlay's group carries, read back from its transform. */
async function currentView(): Promise<AtlasView> {
  const transform = (await page.getByTestId("atlas-view").getAttribute("transform"))!;
  const [, x, y, scale] = /translate\(([-\d.e]+) ([-\d.e]+)\) scale\(([-\d.e]+)\)/.exec(transform)!.map(Number);
  return { x, y, scale };
}

/** Where an item lies on the screen, relative to the viewport. */
async function screenOf(node: { x: number; y: number }) {
  const box = await viewportBox();
  return worldToScreen(node, { width: box.width, height: box.height }, await currentView());
}

/** Canvas pixels (r, g, b, a) at viewport positions. */
function canvasPixels(points: { x: number; y: number }[]): Promise<number[][]> {
  return page.evaluate((at) => {
    const canvas = document.querySelector<HTMLCanvasElement>("[data-testid=atlas-canvas]");
    if (!canvas) throw new Error("no canvas");
    const ratio = canvas.width / canvas.getBoundingClientRect().width;
    const context = canvas.getContext("2d")!;
    return at.map(({ x, y }) => [...context.getImageData(Math.floor(x * ratio), Math.floor(y * ratio), 1, 1).data]);
  }, points);
}

/** The rgb of an "hsl(h s% l%)" colour. */
function hslToRgb(color: string): number[] {
  const [h, s, l] = color.match(/[\d.]+/g)!.map(Number);
  const a = (s / 100) * Math.min(l / 100, 1 - l / 100);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l / 100 - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

/** Every item's pixel carries its colour, nearly opaque; a far corner of the world stays empty. */
async function expectItemsDrawn(label: string) {
  const points = await Promise.all(nodes.map(screenOf));
  const corner = await screenOf({ x: 20, y: 800 });
  const pixels = await canvasPixels([...points, corner]);
  nodes.forEach((node, index) => {
    const [r, g, b, a] = pixels[index];
    const [er, eg, eb] = hslToRgb(node.color);
    expect(a, `${label}: alpha of ${node.framework.title}`).toBeGreaterThan(200);
    expect(Math.hypot(r - er, g - eg, b - eb), `${label}: colour of ${node.framework.title}`).toBeLessThan(40);
  });
  expect(pixels.at(-1)![3], `${label}: empty corner`).toBe(0);
}

/** Waits until the canvas shows every item where the current view puts it (a resize redraws it in a later frame). */
async function waitForItemsDrawn(label: string) {
  await vi.waitFor(() => expectItemsDrawn(label), { timeout: 10_000, interval: 50 });
}

/** Opens the Atlas; the items are laid out from the graph the page itself was given. */
async function openAtlas(state: "visible" | "attached" = "visible") {
  const answer = page.waitForResponse((response) => new URL(response.url()).pathname === "/api/frameworks/graph");
  await page.goto(`${dist.url}/graph`);
  const given = (await (await answer).json()) as FrameworkGraph;
  nodes = layoutArtifactNodes(given.nodes, layoutDomainClusters(given.nodes));
  edges = given.edges;
  await page.getByTestId("atlas-page").waitFor({ state, timeout: 30_000 });
  // The page's entry moves and scales it: boxes are read once it has come to rest.
  await waitForAnimationsDone(page);
}

// Offsets in world units around an item, for a press that misses the cluster rings and labels,
// which take clicks of their own.
const NUDGES = [-12, -9, -6, -3, 0, 3, 6, 9, 12]
  .flatMap((dx) => [-12, -9, -6, -3, 0, 3, 6, 9, 12].map((dy) => [dx, dy]))
  .sort((a, b) => Math.hypot(a[0], a[1]) - Math.hypot(b[0], b[1]));

async function clickItem(node: AtlasNode, button: "left" | "right" = "left") {
  const box = await viewportBox();
  const size = { width: box.width, height: box.height };
  const view = await currentView();
  for (const [dx, dy] of NUDGES) {
    const at = worldToScreen({ x: node.x + dx, y: node.y + dy }, size, view);
    if (atlasHitTest(at, size, view, nodes, null) !== node) continue;
    const free = await page.evaluate(
      ([x, y]) => {
        const hit = document.elementFromPoint(x, y);
        return hit !== null && (hit.closest("[data-item]") !== null || hit.matches("[data-testid=atlas-view] > rect"));
      },
      [box.x + at.x, box.y + at.y],
    );
    if (!free) continue;
    await page.mouse.click(box.x + at.x, box.y + at.y, { button });
    return;
  }
  throw new Error(`No free spot to click ${node.framework.title}.`);
}

/**
 * A point inside an item's core, 3 world units from its centre, in the direction farthest from the
 * edges that end there: edges are drawn under the item and would shine through a dimmed one.
 */
function clearOfEdges(node: AtlasNode): AtlasPoint {
  const path = node.framework.path;
  const angles = edges
    .flatMap((edge) => (edge.source === path ? [edge.target] : edge.target === path ? [edge.source] : []))
    .map((end) => nodes.find((other) => other.framework.path === end))
    .filter((other) => other !== undefined)
    .map((other) => Math.atan2(other.y - node.y, other.x - node.x));
  let best = 0;
  let bestGap = -1;
  for (let step = 0; step < 72; step += 1) {
    const angle = (step * Math.PI) / 36;
    const gap = Math.min(Math.PI, ...angles.map((a) => Math.abs(Math.atan2(Math.sin(angle - a), Math.cos(angle - a)))));
    if (gap > bestGap) [best, bestGap] = [angle, gap];
  }
  return { x: node.x + 3 * Math.cos(best), y: node.y + 3 * Math.sin(best) };
}

const nodeTitled = (pattern: RegExp) => nodes.find((n) => pattern.test(n.framework.title))!;
const paneTitle = () => page.getByTestId("artifact-detail-pane").getByRole("heading", { level: 2 });

describe.skipIf(!hasServerBinary())("Atlas page", () => {
  beforeAll(async () => {
    openerDir = await mkdtemp(join(tmpdir(), "velmora-opener-"));
    server = await startServer({ env: { VELMORA_OPENER_LOG: join(openerDir, "opened.log") } });
    await importFiles(server.base, ATLAS_SEEDS);
    graph = await serverJson<FrameworkGraph>(server.base, "/api/frameworks/graph");
    nodes = layoutArtifactNodes(graph.nodes, layoutDomainClusters(graph.nodes));
    expect(new Set(nodes.map((n) => n.domain)).size).toBe(3);
    dist = await serveDist();
    browser = await launchBrowser();
  });

  // Every test opens the Atlas on a fresh page of its own.
  beforeEach(async () => {
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: dist.url });
  });

  afterEach(async () => {
    await context?.close();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
    if (openerDir) await rm(openerDir, { recursive: true, force: true });
  });

  it("draws every item on the canvas, and follows zoom, pan and a resize", async () => {
    await openAtlas();
    expect(await page.locator("[data-item]").count()).toBe(0);
    await expectItemsDrawn("start");
    await screenshot(page, "atlas-field");

    const box = await viewportBox();
    await page.mouse.move(box.x + box.width - 60, box.y + box.height / 2);
    await page.mouse.wheel(0, -100);
    await expect.poll(async () => (await currentView()).scale).toBeCloseTo(1.1, 6);
    await expectItemsDrawn("zoomed in");

    // A drag from empty space: the offset follows the pointer's travel.
    const start = { x: box.x + box.width - 240, y: box.y + box.height / 2 + 120 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 60, start.y - 30, { steps: 6 });
    await page.mouse.up();
    await expect.poll(async () => (await currentView()).x).toBeCloseTo(60, 6);
    expect((await currentView()).y).toBeCloseTo(-30, 6);
    await expectItemsDrawn("panned");

    // A drag that began on the map keeps following the pointer over a panel.
    const legend = (await page.getByRole("region", { name: "Semantic domains" }).boundingBox())!;
    const from = await currentView();
    await page.mouse.move(legend.x + legend.width + 80, legend.y + 20);
    await page.mouse.down();
    await page.mouse.move(legend.x + legend.width / 2, legend.y + 20, { steps: 5 });
    await page.mouse.up();
    await expect.poll(async () => (await currentView()).x).toBeCloseTo(from.x - legend.width / 2 - 80, 6);

    await page.setViewportSize({ width: 1000, height: 640 });
    await waitForItemsDrawn("resized");
    await page.setViewportSize({ width: 1280, height: 820 });

    await page.getByRole("button", { name: "Reset field" }).click();
  });

  it("keeps the canvas after a start in a window 32 px tall, and draws once the window grows", async () => {
    await page.setViewportSize({ width: 1280, height: 32 });
    await openAtlas("attached");
    await page.setViewportSize({ width: 1280, height: 820 });
    await waitForItemsDrawn("after a start 32 px tall");
    expect(await page.getByTestId("atlas-canvas").count()).toBe(1);
    expect(await page.locator("[data-item]").count()).toBe(0);
  });

  it("strings a trace between two selections and dims the other domains when one is isolated", async () => {
    await openAtlas();
    const left = nodes.reduce((a, b) => (b.x < a.x ? b : a));
    const right = nodes.reduce((a, b) => (b.x > a.x ? b : a));
    await clickItem(left);
    await expect.poll(() => paneTitle().textContent()).toBe(left.framework.title);
    await clickItem(right);
    await expect.poll(() => paneTitle().textContent()).toBe(right.framework.title);
    const middle = await screenOf({ x: (left.x + right.x) / 2, y: (left.y + right.y) / 2 });
    const [[r, g, b, a]] = await canvasPixels([middle]);
    expect(a).toBeGreaterThan(150);
    expect(Math.hypot(r - 0xf8, g - 0xed, b - 0xcf)).toBeLessThan(30);
    // Reset clears the selection and the trace, whose string would cross other items.
    await page.getByRole("button", { name: "Reset field" }).click();
    await expect.poll(() => page.getByTestId("artifact-detail-pane").count()).toBe(0);

    const domain = left.domain;
    const legend = page.getByRole("region", { name: "Semantic domains" });
    await legend.getByRole("button", { name: new RegExp(`^${domain}`, "i") }).click();
    await legend.getByRole("button", { name: "Clear" }).waitFor();
    const pixels = await canvasPixels(await Promise.all(nodes.map((node) => screenOf(clearOfEdges(node)))));
    nodes.forEach((node, index) => {
      const alpha = pixels[index][3];
      if (node.domain === domain) expect(alpha, node.framework.title).toBeGreaterThan(200);
      else expect(alpha, node.framework.title).toBeLessThan(130);
    });
    await expect.poll(() => page.locator("[data-cluster] text").first().getAttribute("font-size")).toBe("15");
    await screenshot(page, "atlas-isolated");
    await page.getByRole("button", { name: "Clear" }).click();
  });

  it("shows the pane's provenance and steps to a related item; wheel and drag in the pane leave the view", async () => {
    await openAtlas();
    const item = nodeTitled(/court/i);
    await clickItem(item);
    const pane = page.getByTestId("artifact-detail-pane");
    await pane.getByRole("region", { name: "Provenance" }).waitFor();
    await expect.poll(() => pane.getByRole("region", { name: "Provenance" }).textContent()).toMatch(/Import mode\w+/);
    expect(await pane.getByRole("region", { name: "Provenance" }).textContent()).toContain("Original preservedyes");
    const paneBox = (await pane.boundingBox())!;
    expect(paneBox.x - (await viewportBox()).x).toBeCloseTo(24, 0);
    await screenshot(page, "atlas-pane");

    const before = await currentView();
    await page.mouse.move(paneBox.x + paneBox.width / 2, paneBox.y + paneBox.height / 2);
    await page.mouse.wheel(0, 400);
    await page.mouse.down();
    await page.mouse.move(paneBox.x + paneBox.width / 2 + 80, paneBox.y + paneBox.height / 2 + 40, { steps: 5 });
    await page.mouse.up();
    await expect.poll(() => pane.evaluate((element) => element.scrollTop)).toBeGreaterThan(0);
    // A wheel step over the map afterwards is the page's sign that it has handled the pane's
    // wheel and drag: only its zoom has changed the view.
    const map = await viewportBox();
    await page.mouse.move(map.x + map.width - 60, map.y + map.height / 2);
    await page.mouse.wheel(0, -100);
    await expect.poll(async () => (await currentView()).scale).toBeCloseTo(before.scale * 1.1, 6);
    const after = await currentView();
    expect([after.x, after.y]).toEqual([before.x, before.y]);

    const related = pane.getByRole("region", { name: "Related items" }).getByRole("button").first();
    const relatedTitle = (await related.locator("span").first().textContent())!;
    await related.click();
    await expect.poll(() => paneTitle().textContent()).toBe(relatedTitle);
    await expect
      .poll(() => pane.getByRole("region", { name: "Related items" }).locator("[data-traced=true]").count())
      .toBe(0);
    await page.getByRole("button", { name: "Close detail" }).click();
  });

  it("copies the path and reveals the copy from the context menu, opening nothing", async () => {
    await openAtlas();
    const item = nodeTitled(/invoice/i);
    await clickItem(item, "right");
    const menu = page.getByRole("menu", { name: "Artifact actions" });
    await menu.waitFor();
    await menu.getByRole("menuitem", { name: "Copy VELM0.RA path" }).click();
    await expect.poll(() => menu.count()).toBe(0);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(item.framework.path);

    // The right click selected the item; its pane may lie over the item's cluster.
    await page.getByRole("button", { name: "Close detail" }).click();
    await clickItem(item, "right");
    await menu.getByRole("menuitem", { name: "Reveal copy" }).click();
    await expect.poll(() => menu.count()).toBe(0);
    const detail = await serverJson<{ copy_path: string }>(
      server.base,
      `/api/frameworks/detail?path=${encodeURIComponent(item.framework.path)}`,
    );
    await expect
      .poll(async () => readFile(join(openerDir, "opened.log"), "utf8").catch(() => ""))
      .toContain(JSON.stringify(detail.copy_path).slice(1, -1));
  });

  it("draws every item in the overlay at economy quality, and shows meaning mode", async () => {
    const settings = await serverJson<{ performance: Record<string, unknown> }>(server.base, "/api/settings");
    await serverJson(server.base, "/api/settings", {
      method: "PUT",
      body: JSON.stringify({ performance: { ...settings.performance, visual_quality: "economy" } }),
    });
    try {
      await openAtlas();
      expect(await page.getByTestId("atlas-canvas").count()).toBe(0);
      expect(await page.locator("[data-item]").count()).toBe(nodes.length);
      await page.getByRole("button", { name: "Meaning" }).click();
      await clickItem(nodes[0]);
      await page.getByRole("button", { name: "Close detail" }).click();
      await page.mouse.move(0, 0);
      await screenshot(page, "atlas-meaning-economy");
    } finally {
      await serverJson(server.base, "/api/settings", {
        method: "PUT",
        body: JSON.stringify({ performance: settings.performance }),
      });
    }
    await openAtlas();
    await page.getByRole("button", { name: "Meaning" }).click();
    await expect.poll(() => page.getByRole("button", { name: "Meaning" }).getAttribute("aria-pressed")).toBe("true");
    await waitForAnimationsDone(page);
    await screenshot(page, "atlas-meaning");
  });

  it("shows the empty text for a graph answer without its lists", async () => {
    await page.route("**/api/frameworks/graph", (route) => route.fulfill({ json: {} }));
    try {
      await page.goto(`${dist.url}/graph`);
      await page.getByText("The Semantic Atlas has no indexed artifacts to render yet.").waitFor({ timeout: 30_000 });
      await page.route("**/api/frameworks/graph", (route) =>
        route.fulfill({ json: { nodes: graph.nodes, edges: [{ source: 1 }, "x", null] } }),
      );
      await page.goto(`${dist.url}/graph`);
      await page.getByTestId("atlas-page").waitFor({ timeout: 30_000 });
    } finally {
      await page.unrouteAll();
    }
  });
});
