// The application frame in real Chromium against the real archive server with the vault off.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { DEFAULT_THEME } from "../ui/frame";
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
  waitForAnimationsDone,
} from "./harness";

// Each route, its side-bar label and a heading its page shows on an empty archive (its title,
// unless the page has none of its own).
const ROUTES: [string, string][] = [
  ["/", "Dashboard"],
  ["/archivist", "Archivist"],
  ["/drop", "Intake"],
  ["/files", "Files"],
  ["/search", "Search"],
  ["/explorer", "Explorer"],
  ["/graph", "Atlas"],
  ["/mapping", "Mapping"],
  ["/settings", "Settings"],
];
const PAGE_HEADINGS: Record<string, { name: string; level?: number }> = {
  "/explorer": { name: "Ontology stack" },
  "/graph": { name: "Semantic Atlas", level: 1 },
  "/mapping": { name: "Knowledge Constellation", level: 1 },
};
const pageHeading = (page: Page, route: string, label: string) =>
  page.getByRole("main").getByRole("heading", PAGE_HEADINGS[route] ?? { name: label, level: 1 });

const PALETTE = {
  primary: "#ff3366",
  secondary: "#22cc88",
  tertiary: "#ffaa00",
  accent: "#aa66ff",
  bg: "#0b0a10",
  surface: "#1c1a24",
  text: "#eeeeff",
};

describe.skipIf(!hasServerBinary() && !process.env.CI)("application frame with the vault off", () => {
  let server: TestServer;
  let dist: DistServer;
  let browser: Browser;
  let contexts: BrowserContext[] = [];

  beforeAll(async () => {
    server = await startServer();
    dist = await serveDist();
    browser = await launchBrowser();
  });

  // Each test opens pages of its own; they are closed whatever the test's outcome.
  afterEach(async () => {
    await Promise.all(contexts.map((context) => context.close()));
    contexts = [];
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  async function openAt(path: string, options: { reducedMotion?: boolean } = {}) {
    const opened = await openAppPage(browser, { serverPorts: [server.port], ...options });
    contexts.push(opened.context);
    await opened.page.goto(`${dist.url}${path}`);
    return opened;
  }

  const activeLinks = (page: Page) =>
    page
      .locator('nav[aria-label="Main navigation"] a[aria-current="page"]')
      .evaluateAll((links) => links.map((link) => link.getAttribute("href")));

  it("opens the Dashboard inside the shell and remembers the server it found", async () => {
    const { page } = await openAt("/");
    await page.getByRole("button", { name: "Close window" }).waitFor();
    for (const label of ["Minimize window", "Maximize window"]) {
      expect(await page.getByRole("button", { name: label }).isVisible()).toBe(true);
    }
    await page.getByRole("main").getByRole("heading", { name: "Dashboard" }).waitFor();
    expect(await activeLinks(page)).toEqual(["/"]);
    // Both loopback names answer; the 127.0.0.1 address wins.
    expect(await page.evaluate(() => localStorage.getItem("fw_api_url"))).toBe(server.base);
    // 1280 px is below the width at which the side bar starts expanded.
    expect(await page.evaluate(() => localStorage.getItem("velmora.nav.collapsed"))).toBe("1");
    await screenshot(page, "shell-dashboard-collapsed");

    await page.getByRole("button", { name: "Expand navigation" }).click();
    await page.getByText("Stable channel").waitFor();
    expect(await page.getByText("Vault open").count()).toBe(0);
    await screenshot(page, "shell-dashboard-expanded");
  });

  it("moves between the nine pages from the side bar, and follows a pushed route", async () => {
    const { page } = await openAt("/");
    await page.getByRole("main").getByRole("heading", { name: "Dashboard" }).waitFor();
    for (const [route, label] of ROUTES) {
      await page.locator(`nav a[href="${route}"]`).click();
      await page.waitForURL(`${dist.url}${route}`);
      await pageHeading(page, route, label).waitFor();
      expect(await activeLinks(page)).toEqual([route]);
    }
    await page.evaluate(() => {
      window.history.pushState({}, "", "/files");
      window.dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.getByRole("main").getByRole("heading", { name: "Files", level: 1 }).waitFor();
    expect(await activeLinks(page)).toEqual(["/files"]);
  });

  it.each(ROUTES)("opens %s directly on its own page", async (route, label) => {
    const { page } = await openAt(`${route}?from=test`);
    await pageHeading(page, route, label).waitFor();
    expect(await activeLinks(page)).toEqual([route]);
  });

  it.each(["/lab", "/lab/x", "/lab/x/y"])("sends %s to the Dashboard without a new history entry", async (path) => {
    const { page } = await openAt(path);
    await page.getByRole("main").getByRole("heading", { name: "Dashboard" }).waitFor();
    expect(await page.evaluate(() => location.pathname)).toBe("/");

    await page.locator('nav a[href="/settings"]').click();
    await page.getByRole("main").getByRole("heading", { name: "Settings" }).waitFor();
    const before = await page.evaluate(() => history.length);
    await page.evaluate((target) => {
      window.history.pushState({}, "", target);
      window.dispatchEvent(new PopStateEvent("popstate"));
    }, path);
    await page.getByRole("main").getByRole("heading", { name: "Dashboard" }).waitFor();
    // The pushed "/lab" entry was replaced by "/", so going back lands on Settings again.
    expect(await page.evaluate(() => [location.pathname, history.length])).toEqual(["/", before + 1]);
    await page.goBack();
    await page.getByRole("main").getByRole("heading", { name: "Settings" }).waitFor();
  });

  it("draws no shell on a path that matches no route, only the floating Archivist", async () => {
    const { page } = await openAt("/no/such/page");
    await page.waitForFunction(() => localStorage.getItem("fw_api_url") !== null);
    // The floating Archivist is drawn beside the routes, in the same render: once it shows, so
    // would the shell.
    await page.getByRole("button", { name: "Open archivist" }).waitFor();
    expect(await page.getByRole("button", { name: "Close window" }).count()).toBe(0);
    expect(await page.locator("nav").count()).toBe(0);
  });

  it("applies the palette of the settings record, re-tinting only the listed cyan shades", async () => {
    await serverJson(server.base, "/api/settings", { method: "PUT", body: JSON.stringify({ theme: PALETTE }) });
    try {
      const { page } = await openAt("/");
      await page.waitForFunction(
        (primary) => document.documentElement.style.getPropertyValue("--vlm-primary") === primary,
        PALETTE.primary,
      );
      const applied = await page.evaluate(() => {
        const style = document.documentElement.style;
        const names = ["primary", "secondary", "tertiary", "accent", "bg", "bg-secondary", "surface", "text"];
        return {
          properties: Object.fromEntries(names.map((name) => [name, style.getPropertyValue(`--vlm-${name}`)])),
          muted: style.getPropertyValue("--vlm-text-muted"),
          stored: JSON.parse(localStorage.getItem("velmora.theme") ?? "null"),
          bodyBackground: document.body.style.backgroundColor,
        };
      });
      expect(applied.properties).toEqual({ ...PALETTE, "bg-secondary": PALETTE.surface });
      expect(applied.muted).toBe(`color-mix(in srgb, ${PALETTE.text} 55%, transparent)`);
      expect(applied.stored).toEqual(PALETTE);
      expect(applied.bodyBackground).toBe("rgb(11, 10, 16)");

      // Classes the interface uses: re-tinted where listed, their own colour elsewhere.
      const colours = await page.evaluate(() => {
        const root = document.getElementById("root");
        const probe = (className: string, property: "color" | "backgroundColor") => {
          const element = document.createElement("span");
          element.className = className;
          root?.append(element);
          const value = getComputedStyle(element)[property];
          element.remove();
          return value;
        };
        return {
          text: probe("text-cyan-300", "color"),
          tint: probe("bg-cyan-500/10", "backgroundColor"),
          untouched: probe("bg-cyan-900/40", "backgroundColor"),
        };
      });
      expect(colours.text).toBe("rgb(255, 51, 102)");
      expect(colours.tint).toMatch(/^color\(srgb 1 0\.2 0\.4 \/ 0\.1\)$|^rgba\(255, 51, 102, 0\.1\)$/);
      expect(colours.untouched).not.toContain("255, 51, 102");
      expect(colours.untouched).not.toMatch(/srgb 1 0\.2 0\.4/);
      await page.getByRole("button", { name: "Expand navigation" }).click();
      await page.getByText("Stable channel").waitFor();
      await waitForAnimationsDone(page);
      await screenshot(page, "shell-themed");
    } finally {
      await serverJson(server.base, "/api/settings", {
        method: "PUT",
        body: JSON.stringify({ theme: DEFAULT_THEME }),
      });
    }
  });

  it("keeps the app when a file is dropped outside every drop zone", async () => {
    const { page } = await openAt("/settings");
    await page.getByRole("main").getByRole("heading", { name: "Settings" }).waitFor();
    const prevented = await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(["hello"], "note.txt", { type: "text/plain" }));
      const results: boolean[] = [];
      for (const type of ["dragenter", "dragover", "drop"]) {
        const event = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data });
        document.body.dispatchEvent(event);
        if (type !== "dragenter") results.push(event.defaultPrevented);
      }
      return results;
    });
    expect(prevented).toEqual([true, true]);
    expect(new URL(page.url()).pathname).toBe("/settings");
  });

  it("shows cards at once in their final state when reduced motion is asked for", async () => {
    const { page } = await openAt("/", { reducedMotion: true });
    await page.getByRole("main").getByRole("heading", { name: "Dashboard" }).waitFor();
    const card = await page.evaluate(() => {
      const element = document.createElement("div");
      element.className = "card";
      document.getElementById("root")?.append(element);
      const style = getComputedStyle(element);
      return { animation: style.animationName, opacity: style.opacity };
    });
    expect(card.animation).toBe("none");
    expect(card.opacity).toBe("1");
  });
});
