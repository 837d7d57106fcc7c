// The vault gate and the security provider in real Chromium against the real archive server.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { DEFAULT_THEME } from "../ui/frame";
import {
  enrolVault,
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

const PASSPHRASE = "correct horse battery staple";
const LOCKED_TEXT = "Enter the library passphrase to decrypt settings, metadata, and the local index.";

interface SecurityStatus {
  enabled: boolean;
  unlocked: boolean;
  session_valid: boolean;
}

describe.skipIf(!hasServerBinary() && !process.env.CI)("vault gate against the real server", () => {
  let server: TestServer;
  let dist: DistServer;
  let browser: Browser;
  let adminToken = "";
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

  const vaultStatus = () => serverJson<SecurityStatus>(server.base, "/api/security/status");

  async function openPage() {
    const opened = await openAppPage(browser, { serverPorts: [server.port] });
    contexts.push(opened.context);
    return opened;
  }

  /** The tests after the first need the vault enrolled; the first enrols it through another client. */
  async function ensureEnrolled() {
    if (!(await vaultStatus()).enabled) await enrolVault(server.base, PASSPHRASE, 1);
  }

  /** The server is unlocked again by the second client, as the vault may be between tests. */
  async function unlockFromOutside() {
    const session = await serverJson<{ session_token: string }>(server.base, "/api/security/unlock", {
      method: "POST",
      body: JSON.stringify({ passphrase: PASSPHRASE }),
    });
    adminToken = session.session_token;
  }

  /** Locks the whole vault as another client would; a fresh session is taken for the request. */
  async function lockFromOutside() {
    if (!(await vaultStatus()).unlocked) return;
    await unlockFromOutside();
    await serverJson(server.base, "/api/security/lock", {
      method: "POST",
      headers: { "X-Velmora-Session": adminToken },
    });
  }

  async function openLocked(path = "/") {
    const opened = await openPage();
    await opened.page.goto(`${dist.url}${path}`);
    await opened.page.getByRole("heading", { name: "Vault locked" }).waitFor();
    return opened;
  }

  async function unlockInPage(page: Page) {
    await page.getByLabel("Passphrase").fill(PASSPHRASE);
    await page.getByRole("button", { name: "Unlock vault" }).click();
    await page.getByRole("button", { name: "Close window" }).waitFor();
  }

  it("closes the app once the vault is enrolled, shows the cleaned refusal, and opens with the passphrase", async () => {
    const { page } = await openPage();
    await page.goto(dist.url);
    await page.getByRole("main").getByRole("heading", { name: "Dashboard" }).waitFor();

    await enrolVault(server.base, PASSPHRASE, 1); // another client enables the vault
    await page.reload();
    await page.getByRole("heading", { name: "Vault locked" }).waitFor();
    // The vault is open for the enrolling client only; this one holds no session.
    expect(
      await page.getByText("This client needs to re-authenticate before the library can be used.").isVisible(),
    ).toBe(true);
    expect(await page.getByText("Auto-lock is set to 1 minute.").isVisible()).toBe(true);
    expect(await page.getByRole("button", { name: "Close window" }).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Open archivist" }).count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("vault-passphrase");
    await screenshot(page, "gate-reauthenticate");

    await page.getByLabel("Passphrase").fill("not the passphrase");
    await page.getByLabel("Passphrase").press("Enter");
    const refusal = page.getByRole("alert");
    await refusal.waitFor();
    const text = (await refusal.textContent()) ?? "";
    expect(text.length).toBeGreaterThan(0);
    expect(text).not.toMatch(/^\d+:/);
    expect(text).not.toContain('{"detail"');
    expect(await page.getByLabel("Passphrase").inputValue()).toBe("not the passphrase");
    await screenshot(page, "gate-wrong-passphrase");

    await page.getByLabel("Passphrase").fill(PASSPHRASE);
    await page.getByRole("button", { name: "Unlock vault" }).click();
    await page.getByRole("main").getByRole("heading", { name: "Dashboard" }).waitFor();
    await page.getByTestId("archivist-bubble-layer").getByRole("button", { name: "Open archivist" }).waitFor();
    expect(await page.evaluate(() => sessionStorage.getItem("velmora.security.session"))).toBeTruthy();
    await page.getByRole("button", { name: "Expand navigation" }).click();
    await page.getByText("Vault open").waitFor();
    await screenshot(page, "shell-vault-open");
  });

  it("asks for the passphrase of a locked vault, and takes the stored palette once unlocked", async () => {
    await ensureEnrolled();
    await unlockFromOutside();
    const theme = { ...DEFAULT_THEME, primary: "#ff3366" };
    await serverJson(server.base, "/api/settings", {
      method: "PUT",
      headers: { "X-Velmora-Session": adminToken },
      body: JSON.stringify({ theme }),
    });
    await lockFromOutside();
    try {
      const { page } = await openLocked();
      expect(await page.getByText(LOCKED_TEXT).isVisible()).toBe(true);
      const primary = () => page.evaluate(() => document.documentElement.style.getPropertyValue("--vlm-primary"));
      expect(await primary()).toBe(DEFAULT_THEME.primary);
      await screenshot(page, "gate-locked");

      await unlockInPage(page);
      await expect.poll(primary).toBe("#ff3366");
    } finally {
      await unlockFromOutside();
      await serverJson(server.base, "/api/settings", {
        method: "PUT",
        headers: { "X-Velmora-Session": adminToken },
        body: JSON.stringify({ theme: DEFAULT_THEME }),
      });
    }
  });

  it("locks from the side bar", async () => {
    await ensureEnrolled();
    await lockFromOutside();
    const { page } = await openLocked("/settings");
    await unlockInPage(page);
    await page.getByTitle("Lock vault").click();
    await page.getByRole("heading", { name: "Vault locked" }).waitFor();
    expect(await page.getByText(LOCKED_TEXT).isVisible()).toBe(true);
    expect(await page.evaluate(() => sessionStorage.getItem("velmora.security.session"))).toBeNull();
    expect((await vaultStatus()).unlocked).toBe(false);
  });

  it("brings the gate back when the server answers 423 mid-session", async () => {
    await ensureEnrolled();
    await lockFromOutside();
    const { page } = await openLocked("/drop");
    await unlockInPage(page);
    await page.getByRole("main").getByRole("heading", { name: "Intake" }).waitFor();

    await lockFromOutside(); // another client locks the vault
    await page.getByTestId("intake-file-chooser").setInputFiles({
      name: "note.txt",
      mimeType: "text/plain",
      buffer: Buffer.from("a note for the archive"),
    });
    await page.getByRole("heading", { name: "Vault locked" }).waitFor();
    expect(await page.getByText(LOCKED_TEXT).isVisible()).toBe(true);
    expect(await page.evaluate(() => sessionStorage.getItem("velmora.security.session"))).toBeNull();
  });

  it("locks on reload, so the reloaded page asks for the passphrase again", async () => {
    await ensureEnrolled();
    await lockFromOutside();
    const { page } = await openLocked("/files");
    await unlockInPage(page);
    expect((await vaultStatus()).unlocked).toBe(true);

    await page.reload();
    await page.getByRole("heading", { name: "Vault locked" }).waitFor();
    expect(await page.getByText(LOCKED_TEXT).isVisible()).toBe(true);
    await expect.poll(async () => (await vaultStatus()).unlocked).toBe(false);
  });
});
