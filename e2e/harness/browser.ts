import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

const CHROMIUM = process.env.VELMORA_CHROMIUM || "/usr/bin/chromium";

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-default-apps",
      "--disable-extensions",
      "--disable-sync",
      "--disable-features=Translate,MediaRouter,OptimizationHints",
      "--no-first-run",
      "--no-default-browser-check",
      "--password-store=basic",
    ],
  });
}

export interface AppPageOptions {
  /** Ports of archive servers the page may reach, on 127.0.0.1 and localhost. */
  serverPorts?: readonly number[];
  /** Ask for reduced motion, as a system setting would. */
  reducedMotion?: boolean;
}

const FIRST_SERVER_PORT = 7474;
const LAST_SERVER_PORT = 7525;

/**
 * The addresses a page must not reach: every archive-server port but the allowed ones, on each
 * loopback name, and every https address (the interface itself is served over http).
 */
export function blockedAddresses(allowedPorts: readonly number[]): string[] {
  const patterns = ["https://*"];
  for (let port = FIRST_SERVER_PORT; port <= LAST_SERVER_PORT; port += 1) {
    if (allowedPorts.includes(port)) continue;
    patterns.push(`http://127.0.0.1:${port}/*`, `http://localhost:${port}/*`, `http://[::1]:${port}/*`);
  }
  return patterns;
}

export async function openAppPage(
  browser: Browser,
  options: AppPageOptions = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 820 },
    reducedMotion: options.reducedMotion ? "reduce" : "no-preference",
  });
  const page = await context.newPage();
  // Blocked inside the browser itself, so a refused probe costs no round trip to this process.
  const devtools = await context.newCDPSession(page);
  await devtools.send("Network.enable");
  await devtools.send("Network.setBlockedURLs", { urls: blockedAddresses(options.serverPorts ?? []) });
  return { context, page };
}
