// The Continuity Anchor card in real Chromium against the real archive server: the status block,
// "Write manifest", and a save of the group as the page read it before the manifest anchored the
// archive.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { ContinuityStatus, SettingsRecord } from "../ui/api";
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
  waitForSettingsSave,
} from "./harness";

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const card = () => page.getByRole("region", { name: "Continuity Anchor", exact: true });
const settingsRecord = () => serverJson<SettingsRecord>(server.base, "/api/settings");
// The read-only box beside its label.
const readOnlyBox = (label: string) =>
  card().getByText(label, { exact: true }).locator("xpath=following-sibling::div[1]");

async function openSettings() {
  await page.goto(`${dist.url}/settings`);
  await card().waitFor({ timeout: 30_000 });
  await card().getByText("Local manifest:").waitFor();
}

/** "Write manifest" on the card; gives the status the server reports once the card shows the message. */
async function writeManifest(): Promise<ContinuityStatus> {
  await card().getByRole("button", { name: "Write manifest" }).click();
  await card()
    .getByText(/^Continuity manifest written: /)
    .waitFor();
  return serverJson<ContinuityStatus>(server.base, "/api/continuity");
}

describe.skipIf(!hasServerBinary() && !process.env.CI)("Settings: continuity anchor", () => {
  beforeAll(async () => {
    dist = await serveDist();
    browser = await launchBrowser();
  });

  // The manifest anchors the archive once: every test has an archive server of its own, not yet
  // anchored, and a page that has read its settings.
  beforeEach(async () => {
    server = await startServer();
    const seeded = await importFiles(server.base, [
      { name: "orchard ledger.txt", content: "The orchard ledger for the spring harvest." },
      { name: "harbour notes.txt", content: "Notes on the harbour lighthouse and its keeper." },
    ]);
    expect(seeded.errors).toEqual([]);
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await openSettings();
  });

  afterEach(async () => {
    await context?.close();
    await server?.stop();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
  });

  it("writes the manifest and shows what the server reports", async () => {
    await card()
      .getByText(/\(not written yet\)$/)
      .waitFor();
    expect(await readOnlyBox("Continuity ID").textContent()).toBe("velmora-pending");

    const status = await writeManifest();
    const message =
      `Continuity manifest written: ${status.manifest_artifacts} artifacts, ` +
      `${status.manifest_categories} categories, ${status.manifest_contexts} contexts.`;
    await card().getByText(message, { exact: true }).waitFor();
    expect(status.manifest_artifacts).toBe(2);
    await card().getByText(`${status.local_manifest_path} (written)`, { exact: true }).waitFor();
    await card()
      .getByText(
        `${status.manifest_artifacts} artifacts, ${status.manifest_categories} categories, ${status.manifest_contexts} contexts.`,
        { exact: true },
      )
      .waitFor();
    await card().evaluate((element) => element.scrollIntoView({ block: "start" }));
    await screenshot(page, "settings-continuity-written");
  });

  it("keeps the anchored identity when the page saves the group it read before", async () => {
    await writeManifest();
    const anchored = (await settingsRecord()).continuity;
    expect(anchored.continuity_id).toMatch(/^velmora-[0-9a-f]{16}$/);
    expect(anchored.trust_anchor_id).toMatch(/^trust-[0-9a-f]{16}$/);
    // The page still holds the record it read at mount, with the pending ids.
    expect(await readOnlyBox("Continuity ID").textContent()).toBe("velmora-pending");

    const saved = waitForSettingsSave(page);
    await card().getByLabel("Release channel").selectOption("ui_lab");
    await saved;
    // The read after the save brings the anchored ids onto the card.
    await expect.poll(() => readOnlyBox("Continuity ID").textContent()).toBe(anchored.continuity_id);
    const after = (await settingsRecord()).continuity;
    expect(after.channel).toBe("ui_lab");
    expect(after.continuity_id).toBe(anchored.continuity_id);
    expect(after.trust_anchor_id).toBe(anchored.trust_anchor_id);
    expect(after.last_handshake_at).toBe(anchored.last_handshake_at);
  });
});
