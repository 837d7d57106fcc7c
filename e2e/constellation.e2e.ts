// The Mapping page in real Chromium against the real archive server, seeded with three domains.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { FrameworkGraph } from "../ui/api";
import { constellationLegend, layoutConstellation } from "../ui/atlas/constellationModel";
import { ATLAS_SEEDS } from "./atlasSeeds";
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

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let graph: FrameworkGraph;

const tile = (label: string) => page.getByTestId(`tile-${label}`).locator("p").first();
const pane = () => page.getByTestId("artifact-detail-pane");
const nodeMark = (path: string) => page.locator(`[data-node="${path.replaceAll('"', '\\"')}"]`);
const zoomOf = async () =>
  Number(/scale\(([-\d.e]+)\)/.exec((await page.getByTestId("constellation-view").getAttribute("transform"))!)![1]);

async function openMapping() {
  await page.goto(`${dist.url}/mapping`);
  await page.getByTestId("constellation-map").waitFor({ timeout: 30_000 });
  await waitForAnimationsDone(page);
}

describe.skipIf(!hasServerBinary())("Mapping page", () => {
  beforeAll(async () => {
    server = await startServer();
    await importFiles(server.base, ATLAS_SEEDS);
    graph = await serverJson<FrameworkGraph>(server.base, "/api/frameworks/graph");
    dist = await serveDist();
    browser = await launchBrowser();
  });

  // Every test opens the Mapping page on a fresh page of its own.
  beforeEach(async () => {
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
  });

  afterEach(async () => {
    await context?.close();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("counts nodes, kept edges and domains, and opens the side pane for a clicked node", async () => {
    await openMapping();
    const layout = layoutConstellation(graph);
    expect(await tile("nodes").textContent()).toBe(String(graph.nodes.length));
    expect(await tile("edges").textContent()).toBe(String(Math.min(120, layout.edges.length)));
    expect(await tile("domains").textContent()).toBe(String(constellationLegend(graph.nodes).length));
    expect(await page.locator("[data-node]").count()).toBe(graph.nodes.length);

    // Nodes drawn later lie on top, and the archive's items come in whatever order the workers
    // finish them: hover and click nodes whose centre no later node's glow covers.
    const [first, second] = layout.nodes.filter((node, i) =>
      layout.nodes
        .slice(i + 1)
        .every((other) => Math.hypot(other.x - node.x, other.y - node.y) > other.r + 8 + 8 * other.meaningWeight),
    );
    await nodeMark(first.id).locator("circle").nth(1).hover({ force: true });
    await page.getByTestId("constellation-hover-card").getByText(first.fw.title, { exact: true }).waitFor();
    await nodeMark(first.id).locator("circle").nth(1).click({ force: true });
    await pane().getByRole("heading", { level: 2, name: first.fw.title }).waitFor();
    await pane().getByRole("region", { name: "Provenance" }).waitFor();
    expect(await pane().getAttribute("data-mode")).toBe("side");
    await waitForAnimationsDone(page);
    const [paneBox, mapBox] = await Promise.all([
      pane().boundingBox(),
      page.getByTestId("constellation-map").boundingBox(),
    ]);
    expect(paneBox!.width).toBeCloseTo(416, 0);
    expect(paneBox!.x).toBeCloseTo(mapBox!.x + mapBox!.width, 0);
    await nodeMark(second.id).locator("circle").nth(1).click({ force: true });
    await pane().getByRole("heading", { level: 2, name: second.fw.title }).waitFor();
    expect(await page.getByTestId("constellation-trace").locator("path").count()).toBe(1);
    await page.mouse.move(5, 400);
    await screenshot(page, "constellation-pane");
  });

  it("isolates a domain from the legend, zooms within its range, and keeps the wheel inside the legend", async () => {
    await openMapping();
    const [key] = constellationLegend(graph.nodes)[0];
    const legend = page.getByRole("region", { name: "Domains" });
    await legend.getByRole("button", { name: new RegExp(`^${key}`) }).click();
    await legend.getByRole("button", { name: "Reset filter" }).waitFor();
    const outOfFocus = graph.nodes.find((node) => (node.domain || node.category) !== key)!;
    expect(await nodeMark(outOfFocus.path).locator("circle").nth(1).getAttribute("fill-opacity")).toBe("0.1");
    await screenshot(page, "constellation-isolated");

    const map = (await page.getByTestId("constellation-map").boundingBox())!;
    await page.mouse.move(map.x + 40, map.y + map.height - 40);
    for (let i = 0; i < 20; i += 1) await page.mouse.wheel(0, -100);
    await expect.poll(zoomOf).toBeCloseTo(3, 6);
    const box = (await legend.boundingBox())!;
    await page.mouse.move(box.x + 10, box.y + 10);
    await page.mouse.wheel(0, 300);
    // A step out over the map afterwards is the page's sign that it has handled the legend's
    // wheel: from 3 it gives 2.7 only if that wheel left the zoom alone.
    await page.mouse.move(map.x + 40, map.y + map.height - 40);
    await page.mouse.wheel(0, 100);
    await expect.poll(zoomOf).not.toBeCloseTo(3, 6);
    expect(await zoomOf()).toBeCloseTo(2.7, 6);
  });

  it("shows the empty lines for a graph answer without its lists", async () => {
    await page.route("**/api/frameworks/graph", (route) => route.fulfill({ json: { edges: null } }));
    try {
      await page.goto(`${dist.url}/mapping`);
      await page.getByText("No archive items indexed yet.").waitFor({ timeout: 30_000 });
      await page.getByText("Drop a file from the Intake tab to seed the map.").waitFor();
      await page.route("**/api/frameworks/graph", (route) =>
        route.fulfill({ json: { nodes: graph.nodes.slice(0, 2), edges: [{ source: graph.nodes[0].path }, 5] } }),
      );
      await page.goto(`${dist.url}/mapping`);
      await page.getByTestId("constellation-map").waitFor({ timeout: 30_000 });
      expect(await tile("nodes").textContent()).toBe("2");
      expect(await tile("edges").textContent()).toBe("0");
    } finally {
      await page.unrouteAll();
    }
  });
});
