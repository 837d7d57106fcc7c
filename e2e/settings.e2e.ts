// The Settings page in real Chromium against the real archive server on a temporary data folder.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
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
  type TestServer,
  waitForSettingsSave,
} from "./harness";

interface StoredSettings {
  frameworks_root: string;
  archivist: {
    enabled: boolean;
    routing_mode: string;
    allow_cloud_fallback: boolean;
    auto_create_folders: boolean;
    system_prompt: string;
  };
  classification: { keyword_rules: Record<string, string[]> };
  performance: { graph_particle_budget: number };
}

const SEED = [
  { name: "harbour-survey.md", content: "# Harbour survey\n\nTide tables and mooring notes for the north basin." },
  { name: "budget-2026.txt", content: "Quarterly budget: ferries, fuel, dock repairs and salaries." },
];

const card = (page: Page, title: string) => page.getByRole("region", { name: title });

let contexts: BrowserContext[] = [];

// Each test opens pages of its own; they are closed whatever the test's outcome.
afterEach(async () => {
  await Promise.all(contexts.map((context) => context.close()));
  contexts = [];
});

async function openSettings(browser: Browser, server: TestServer, dist: DistServer) {
  const opened = await openAppPage(browser, { serverPorts: [server.port] });
  contexts.push(opened.context);
  await opened.page.goto(`${dist.url}/settings`);
  await opened.page.getByRole("heading", { level: 1, name: "Settings" }).waitFor();
  return opened;
}

describe.skipIf(!hasServerBinary() && !process.env.CI)("settings page with the vault off", () => {
  let server: TestServer;
  let dist: DistServer;
  let browser: Browser;
  let context: BrowserContext;
  let page: Page;

  const stored = () => serverJson<StoredSettings>(server.base, "/api/settings");
  /** Sets members of the archivist group as another client would, before the test opens its page. */
  const storeArchivist = async (members: Partial<StoredSettings["archivist"]>) => {
    const { archivist } = await stored();
    await serverJson(server.base, "/api/settings", {
      method: "PUT",
      body: JSON.stringify({ archivist: { ...archivist, ...members } }),
    });
  };
  const open = async () => ({ context, page } = await openSettings(browser, server, dist));

  beforeAll(async () => {
    server = await startServer();
    dist = await serveDist();
    browser = await launchBrowser();
    await importFiles(server.base, SEED);
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("renders the cards from the seeded archive and a switch changes the server's record", async () => {
    await storeArchivist({ auto_create_folders: true });
    await open();
    await card(page, "Continuity Anchor").getByText("Settings:").waitFor();
    expect(
      await card(page, "Security Vault")
        .getByText(/Security is still off/)
        .isVisible(),
    ).toBe(true);
    expect(
      await card(page, "Classification & Ontology")
        .getByText(/Last review: not run yet\./)
        .isVisible(),
    ).toBe(true);
    await screenshot(page, "settings-top");

    const folders = card(page, "Archivist").getByRole("switch", { name: /create folders/ });
    expect(await folders.getAttribute("aria-checked")).toBe("true");
    const saved = waitForSettingsSave(page);
    await folders.click();
    await saved;
    await expect.poll(() => folders.getAttribute("aria-checked")).toBe("false");
    expect((await stored()).archivist.auto_create_folders).toBe(false);
  });

  it("keeps a routing choice and the fallback switch made while the first PUT is held back", async () => {
    await storeArchivist({ routing_mode: "follow_ai_preference", allow_cloud_fallback: false });
    await open();
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    let reachedHold = () => {};
    const holding = new Promise<void>((resolve) => (reachedHold = resolve));
    let puts = 0;
    await page.route(
      (url) => url.pathname === "/api/settings",
      async (route) => {
        if (route.request().method() === "PUT" && ++puts === 1) {
          reachedHold();
          await held;
        }
        await route.continue();
      },
    );
    const archivist = card(page, "Archivist");
    const localOnly = archivist.getByRole("button", { name: /Local only/ });
    const fallback = archivist.getByRole("switch", { name: /cloud fallback/ });
    const saved = waitForSettingsSave(page, { puts: 2 });
    await localOnly.click();
    await holding;
    // The switch's click is handled while the first save waits; its save waits behind it.
    await fallback.click();
    expect(puts).toBe(1);
    release();
    await saved;
    await expect.poll(() => localOnly.getAttribute("aria-pressed")).toBe("true");
    await expect.poll(() => fallback.getAttribute("aria-checked")).toBe("true");
    const { archivist: record } = await stored();
    expect([record.routing_mode, record.allow_cloud_fallback]).toEqual(["local_only", true]);
  });

  it("saves fields when they lose focus", async () => {
    await open();
    // Each field saves on leaving it: three saves.
    const saved = waitForSettingsSave(page, { puts: 3 });
    await card(page, "Archivist")
      .getByPlaceholder(/Optional\. Add archive-specific/)
      .fill("Keep receipts together.");
    const rule = card(page, "Classification & Ontology").getByRole("textbox", { name: "legal filing" });
    await rule.fill("affidavit\nwrit, docket");
    const budget = card(page, "Hardware & Rendering").getByLabel("Atlas particle budget");
    await budget.fill("9000");
    await page.getByRole("heading", { level: 1, name: "Settings" }).click();
    await saved;
    expect(await budget.inputValue()).toBe("9000");
    const settings = await stored();
    expect([
      settings.archivist.system_prompt,
      settings.classification.keyword_rules.legal_filing,
      settings.performance.graph_particle_budget,
    ]).toEqual(["Keep receipts together.", ["affidavit", "writ", "docket"], 6000]);
  });

  it("writes the manifest over both items and runs the ontology review", async () => {
    await open();
    const continuity = card(page, "Continuity Anchor");
    await continuity.getByRole("button", { name: "Write manifest" }).click();
    await continuity.getByText(/^2 artifacts, \d+ categories, \d+ contexts\.$/).waitFor();
    expect(await continuity.getByText("Local manifest:").locator("..").textContent()).toMatch(/\(written\)$/);

    const classification = card(page, "Classification & Ontology");
    await classification.getByRole("button", { name: "Review now" }).click();
    await classification.getByText(/^Reviewed 2 item\(s\); updated \d+; inferred meaning on \d+\.$/).waitFor();
    await expect.poll(() => classification.getByText(/Last review:/).textContent()).not.toMatch(/not run yet/);
    await classification.scrollIntoViewIfNeeded();
    await screenshot(page, "settings-middle");
  });

  it("shows the server's refusal of a relative library root and keeps the typed text", async () => {
    await open();
    const root = card(page, "Library Storage").getByPlaceholder("C:\\Archive\\Velmora");
    const before = (await stored()).frameworks_root;
    await root.fill("relative/library");
    const refused = page.waitForResponse(
      (answer) => answer.request().method() === "PUT" && new URL(answer.url()).pathname === "/api/settings",
    );
    await page.getByRole("heading", { level: 1, name: "Settings" }).click();
    expect((await refused).status()).toBe(400);
    await expect.poll(() => page.getByRole("alert").textContent()).toMatch(/^400: /);
    expect(await root.inputValue()).toBe("relative/library");
    expect((await stored()).frameworks_root).toBe(before);
    await screenshot(page, "settings-refused-root");
  });

  it("sets up a security key with Chromium's virtual authenticator and verifies it at once", async () => {
    await open();
    const devtools = await context.newCDPSession(page);
    await devtools.send("WebAuthn.enable");
    await devtools.send("WebAuthn.addVirtualAuthenticator", {
      options: {
        protocol: "ctap2",
        transport: "usb",
        hasResidentKey: false,
        hasUserVerification: true,
        isUserVerified: true,
        automaticPresenceSimulation: true,
      },
    });
    const key = card(page, "Security Vault").getByRole("group", { name: "Security key" });
    await key.getByRole("button", { name: "Set up" }).click();
    await page.getByText("Security key is active.").waitFor();
    await key.getByRole("button", { name: "Verify" }).click();
    const line = page.getByTestId("presence-message");
    await line.waitFor();
    expect(await line.textContent()).not.toMatch(/not available|cancelled|^\d+:/);
  });
});

describe.skipIf(!hasServerBinary() && !process.env.CI)("settings page with the vault on", () => {
  const PASSPHRASE = "correct horse battery staple";
  let server: TestServer;
  let other: TestServer;
  let dist: DistServer;
  let browser: Browser;

  beforeAll(async () => {
    // The second server is not managed by the app, so the first discovery settles on the first.
    // One after the other: each takes the first free port.
    server = await startServer();
    other = await startServer({ env: { VELMORA_MANAGED_SERVER: "0" } });
    dist = await serveDist();
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await Promise.all([server?.stop(), other?.stop()]);
  });

  it("enrols from the card; Lock now brings the gate", async () => {
    const { page } = await openSettings(browser, server, dist);
    const vault = card(page, "Security Vault");
    await vault.getByPlaceholder("Use something long and memorable").fill(PASSPHRASE);
    await vault.getByPlaceholder("Repeat the passphrase").fill(PASSPHRASE);
    await vault.getByRole("button", { name: "Enable encrypted vault" }).click();
    await vault.getByText("Unlocked").waitFor();
    await vault.getByText(/^Vault enabled\. Existing library records are now encrypted at rest/).waitFor();
    await screenshot(page, "settings-vault-on");
    await vault.getByRole("button", { name: "Lock now" }).click();
    await page.getByRole("heading", { name: "Vault locked" }).waitFor();
  });

  it("Apply locks at the server in use and sends no session to the new address", async () => {
    const status = () => serverJson<{ enabled: boolean; unlocked: boolean }>(server.base, "/api/security/status");
    // The vault is on, enrolled by the test before or, without it, by another client.
    if (!(await status()).enabled) await enrolVault(server.base, PASSPHRASE);
    const { context, page } = await openAppPage(browser, { serverPorts: [server.port, other.port] });
    try {
      await context.addInitScript((base) => {
        if (localStorage.getItem("fw_api_url") === null) localStorage.setItem("fw_api_url", base);
      }, server.base);
      const toOther: string[] = [];
      const sessionToOther: string[] = [];
      context.on("request", (request) => {
        if (!request.url().startsWith(other.base)) return;
        toOther.push(request.url());
        if (request.headers()["x-velmora-session"]) sessionToOther.push(request.url());
      });
      await page.goto(`${dist.url}/settings`);
      await page.getByLabel("Passphrase").fill(PASSPHRASE);
      await page.getByRole("button", { name: "Unlock vault" }).click();
      await page.getByRole("heading", { level: 1, name: "Settings" }).waitFor();
      expect((await status()).unlocked).toBe(true);

      const address = card(page, "Server Connection").getByRole("textbox");
      await address.fill(other.base);
      const reloaded = page.waitForEvent("load");
      await card(page, "Server Connection").getByRole("button", { name: "Apply" }).click();
      await reloaded;
      // Discovery tries the new address first and may settle on either server.
      await page
        .getByRole("heading", { name: /^(Vault locked|Settings)$/ })
        .first()
        .waitFor();
      expect(toOther.length).toBeGreaterThan(0);
      expect((await status()).unlocked).toBe(false);
      expect(sessionToOther).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
