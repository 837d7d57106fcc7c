// The interface reaches only its own origin and the archive server: its faces ship with it.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  hasServerBinary,
  launchBrowser,
  openAppPage,
  screenshot,
  serveDist,
  startServer,
  type DistServer,
  type TestServer,
} from "./harness";

const SERVER_PORTS = { first: 7474, last: 7525 };

/** Whether a requested address belongs to the app or to an archive server on this machine. */
function isOwnAddress(url: string, appOrigin: string): boolean {
  if (url.startsWith("data:") || url.startsWith("blob:")) return true;
  const parsed = new URL(url);
  if (parsed.origin === appOrigin) return true;
  const port = Number(parsed.port);
  return (
    parsed.protocol === "http:" &&
    ["127.0.0.1", "localhost"].includes(parsed.hostname) &&
    port >= SERVER_PORTS.first &&
    port <= SERVER_PORTS.last
  );
}

describe.skipIf(!hasServerBinary() && !process.env.CI)("the app's own assets", () => {
  let server: TestServer;
  let dist: DistServer;
  let browser: Browser;

  beforeAll(async () => {
    server = await startServer();
    dist = await serveDist();
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("tells the own-address rule apart", () => {
    const app = "http://localhost:1432";
    expect(isOwnAddress("http://localhost:1432/assets/x.woff2", app)).toBe(true);
    expect(isOwnAddress("http://127.0.0.1:7490/api/version", app)).toBe(true);
    expect(isOwnAddress("https://fonts.googleapis.com/css2?family=Inter", app)).toBe(false);
    expect(isOwnAddress("http://127.0.0.1:8080/", app)).toBe(false);
    expect(isOwnAddress("http://example.com:7474/", app)).toBe(false);
  });

  it("opens requesting no address outside the app and the server, with the faces loaded from the app", async () => {
    const { context, page } = await openAppPage(browser, { serverPorts: [server.port] });
    const requested: string[] = [];
    context.on("request", (request) => requested.push(request.url()));

    await page.goto(`${dist.url}/`);
    await page.getByRole("main").getByRole("heading", { name: "Dashboard" }).waitFor();
    await page.locator('nav a[href="/settings"]').click();
    await page.getByRole("main").getByRole("heading", { name: "Settings" }).waitFor();

    // Every weight the document shell asks for is there, as a face of the app's own.
    const faces = await page.evaluate(async () => {
      const wanted = ["400 16px Inter", "500 16px Inter", "600 16px Inter", "700 16px Inter"];
      wanted.push('400 16px "JetBrains Mono"', '500 16px "JetBrains Mono"');
      const loaded = await Promise.all(wanted.map((font) => document.fonts.load(font, "Archive")));
      return loaded.map((list, index) => [wanted[index], list.map((face) => `${face.weight} ${face.display}`)]);
    });
    expect(faces).toEqual([
      ["400 16px Inter", ["400 swap"]],
      ["500 16px Inter", ["500 swap"]],
      ["600 16px Inter", ["600 swap"]],
      ["700 16px Inter", ["700 swap"]],
      ['400 16px "JetBrains Mono"', ["400 swap"]],
      ['500 16px "JetBrains Mono"', ["500 swap"]],
    ]);
    await page.waitForLoadState("networkidle");

    expect(requested.filter((url) => !isOwnAddress(url, dist.url))).toEqual([]);
    const fontFiles = requested.filter((url) => /\.woff2$/.test(url));
    expect(fontFiles.some((url) => url.startsWith(dist.url) && /inter-latin-700-normal/.test(url))).toBe(true);
    expect(await page.locator('link[rel="preconnect"], link[href^="http"]').count()).toBe(0);
    await screenshot(page, "local-assets-settings");
    await context.close();
  });
});
