// The Account & Trust and Cloud Drive Connections cards in real Chromium against the real archive
// server, with Google's sign-in, token, account and Drive answers faked on a loopback port.
import type { Browser, BrowserContext, Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { SecurityCapabilities, SettingsRecord } from "../ui/api";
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
  waitForSettingsSave,
} from "./harness";
import { startFakeGoogle, type FakePeer } from "./harness/fakePeers";

const ACCOUNT = { email: "ada@example.test", name: "Ada Lovelace", files: ["notes.txt", "plan.md"] };
const GATED_NOTE =
  "Production one-click SSO is gated for this build. Use Advanced setup or Import OAuth JSON for local testing until the domain, redirect URI, branding site, consent screen, and provider approval are ready.";

let google: FakePeer;
let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const card = (title: string) => page.getByRole("region", { name: title, exact: true });
const accountCard = () => card("Account & Trust");
const driveCard = () => card("Cloud Drive Connections");
const googlePanel = () => driveCard().getByLabel("Google Drive", { exact: true });
const message = () => page.getByTestId("connector-message");
const settingsRecord = () => serverJson<SettingsRecord>(server.base, "/api/settings");

/** What the window shows with the card scrolled to its top. */
async function cardShot(locator: Locator, name: string) {
  await locator.evaluate((element) => element.scrollIntoView({ block: "start" }));
  await screenshot(page, name);
}

async function openSettings() {
  await page.goto(`${dist.url}/settings`);
  await accountCard().waitFor({ timeout: 30_000 });
}

describe.skipIf(!hasServerBinary() && !process.env.CI)("Settings: account, trust and cloud drives", () => {
  beforeAll(async () => {
    google = await startFakeGoogle(ACCOUNT);
    server = await startServer({ env: { VELMORA_ENDPOINT_GOOGLE: google.base } });
    dist = await serveDist();
    browser = await launchBrowser();
  });

  // Every test starts on a fresh Settings page, with no form or message kept from an earlier one.
  beforeEach(async () => {
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await openSettings();
  });

  afterEach(async () => {
    await context?.close();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
    await google?.close();
  });

  it("binds the account, saves the display name and the trust policy, and shows the surfaces", async () => {
    const box = accountCard().getByLabel("Windows local account");
    expect(await box.getByText("Windows user: Not bound yet").isVisible()).toBe(true);
    expect(await box.getByText("local-pending").isVisible()).toBe(true);

    await box.getByRole("button", { name: "Bind to this Windows user" }).click();
    await box.getByText(/^Local account bound to .+\.$/).waitFor();
    await box.getByRole("button", { name: "Re-bind current Windows user" }).waitFor();
    const bound = (await settingsRecord()).account;
    expect(bound.os_account_bound).toBe(true);
    const user = bound.os_user_domain ? `${bound.os_user_domain}\\${bound.os_username}` : bound.os_username;
    await box.getByText(`Windows user: ${user}`, { exact: true }).waitFor();

    const name = box.getByRole("textbox", { name: "Display name" });
    await name.fill("Ada Archivist");
    let saved = waitForSettingsSave(page);
    await name.press("Tab");
    await saved;
    expect(await name.inputValue()).toBe("Ada Archivist");
    expect((await settingsRecord()).account.local_display_name).toBe("Ada Archivist");

    const external = accountCard().getByRole("button", { name: /^External for remote/ });
    saved = waitForSettingsSave(page);
    await external.click();
    await saved;
    await accountCard().getByTestId("trust-policy-badge").filter({ hasText: "external required for remote" }).waitFor();
    expect(await external.getAttribute("aria-pressed")).toBe("true");
    expect((await settingsRecord()).account.trust_policy).toBe("external_required_for_remote");

    const capabilities = await serverJson<SecurityCapabilities>(server.base, "/api/security/capabilities");
    const surfaces = accountCard().getByTestId("trust-surfaces");
    for (const surface of capabilities.surfaces) expect(await surfaces.getByText(surface.label).isVisible()).toBe(true);
    await cardShot(accountCard(), "settings-account-trust");
  });

  it("sets Google up, signs in through the provider window, tests the access and disconnects", async () => {
    await googlePanel().getByRole("button", { name: "Advanced setup" }).click();
    const advanced = driveCard().getByLabel("Google Drive advanced setup");
    await advanced.getByRole("textbox", { name: "Provider app ID" }).fill("fake-client.apps.example");
    const secret = advanced.getByLabel("Provider app secret");
    await secret.fill("fake-client-secret");
    await advanced.getByRole("button", { name: "Save advanced setup" }).click();
    await message().filter({ hasText: "Google Drive connector saved." }).waitFor();
    expect(await secret.inputValue()).toBe("");
    const redirect = `${server.base}/api/connectors/google/callback`;
    await advanced.getByText(redirect, { exact: true }).waitFor();
    await googlePanel().getByText("Manual app credentials saved for local testing.").waitFor();

    // The Account & Trust card edits the same form.
    await accountCard().getByRole("button", { name: "Manual Google setup" }).click();
    const manual = accountCard().getByLabel("Manual Google setup");
    expect(await manual.getByRole("textbox", { name: "Google app/client ID" }).inputValue()).toBe(
      "fake-client.apps.example",
    );
    await cardShot(accountCard(), "settings-account-manual-google");
    await accountCard().getByRole("button", { name: "Manual Google setup" }).click();
    expect(await manual.count()).toBe(0);

    const popupOpened = context.waitForEvent("page");
    await googlePanel().getByRole("button", { name: "Test Google Drive sign-in" }).click();
    const popup = await popupOpened;
    await popup.waitForLoadState();
    await popup.getByRole("heading", { name: "Google Drive connected" }).waitFor();
    await message()
      .filter({ hasText: /^Google sign-in opened for local\/manual setup\./ })
      .waitFor();
    await popup.close();

    await driveCard().getByRole("button", { name: "Refresh" }).click();
    await googlePanel().getByText(`Connected as ${ACCOUNT.email}`).waitFor();
    expect(await googlePanel().getByText("connected", { exact: true }).isVisible()).toBe(true);
    await googlePanel().getByRole("button", { name: "Reconnect Google Drive" }).waitFor();
    await cardShot(driveCard(), "settings-cloud-drive-connected");

    await googlePanel().getByRole("button", { name: "Test access", exact: true }).click();
    await message()
      .filter({ hasText: `Google Drive connected as ${ACCOUNT.email}; 2 file(s) visible.` })
      .waitFor();

    await googlePanel().getByRole("button", { name: "Disconnect" }).first().click();
    await message().filter({ hasText: "Google Drive disconnected." }).waitFor();
    await googlePanel().getByText("Manual app credentials saved for local testing.").waitFor();
    expect(await googlePanel().getByRole("button", { name: "Test access", exact: true }).count()).toBe(0);
    expect(google.requests.some((request) => request.url === "/revoke")).toBe(true);
    expect((await settingsRecord()).connectors.google.status).toBe("configured");
  });

  it("shows the gated note for a sign-in the server has no app for, in the Cloud Drive card", async () => {
    await accountCard().getByRole("button", { name: "Sign in with Dropbox" }).click();
    await message().filter({ hasText: GATED_NOTE }).waitFor();
    expect(await driveCard().getByTestId("connector-message").count()).toBe(1);
  });

  it("imports an OAuth client file, and refuses one too large to be one", async () => {
    const chooser = page.getByTestId("oauth-file-dropbox");
    const file = { name: "dropbox-app.json", mimeType: "application/json" };
    await chooser.setInputFiles({ ...file, buffer: Buffer.from('{"app_key":"dbx-key","app_secret":"dbx-secret"}') });
    await message()
      .filter({ hasText: /^Dropbox OAuth client imported for local testing\./ })
      .waitFor();
    const stored = (await settingsRecord()).connectors.dropbox;
    expect(stored.client_id).toBe("dbx-key");
    expect(stored.client_secret).toBe("***");
    expect(stored.scopes).toEqual(["account_info.read", "files.metadata.read"]);

    const dropboxPanel = driveCard().getByLabel("Dropbox", { exact: true });
    await dropboxPanel.getByRole("button", { name: "Advanced setup" }).click();
    const advanced = driveCard().getByLabel("Dropbox advanced setup");
    expect(await advanced.getByRole("textbox", { name: "Provider app ID" }).inputValue()).toBe("dbx-key");
    // Only one advanced panel is open at a time.
    expect(await driveCard().getByLabel("Google Drive advanced setup").count()).toBe(0);

    await chooser.setInputFiles({ ...file, buffer: Buffer.alloc(1024 * 1024 + 1, 0x20) });
    await message().filter({ hasText: "That file is too large to be an OAuth client file." }).waitFor();
    expect((await settingsRecord()).connectors.dropbox.client_id).toBe("dbx-key");
    await cardShot(driveCard(), "settings-cloud-drive-import");

    // A new visit fills the form from the stored record; the stored secret shows only as a placeholder.
    await openSettings();
    await dropboxPanel.getByRole("button", { name: "Advanced setup" }).click();
    expect(await advanced.getByRole("textbox", { name: "Provider app ID" }).inputValue()).toBe("dbx-key");
    const secret = advanced.getByLabel("Provider app secret");
    expect(await secret.inputValue()).toBe("");
    expect(await secret.getAttribute("placeholder")).toBe("********");
    expect(await advanced.getByRole("textbox", { name: "Scopes" }).inputValue()).toBe(
      "account_info.read files.metadata.read",
    );
  });
});
