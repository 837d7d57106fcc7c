// The Archivist in real Chromium against the real archive server: the floating bubble on every
// page and the Archivist page share one conversation, answer consent requests once, survive a
// reload and a malformed store, and reveal the transcript through the server.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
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
  type SeedFile,
  type TestServer,
  waitForAnimationsDone,
} from "./harness";

const STORAGE_KEY = "velmora.archivist.history.v1";
const SEED: SeedFile[] = [
  {
    name: "harbour-survey.txt",
    content: "Harbour survey\n\nTide gauge readings from the north pier of the harbour.\n",
  },
  { name: "orchard-journal.txt", content: "Orchard journal\n\nPruning notes from the orchard and the meadow.\n" },
];

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let scratch = "";
let openerLog = "";

const openButton = () => page.getByTestId("archivist-bubble-layer").getByRole("button", { name: "Open archivist" });
const bubble = () => page.getByRole("region", { name: "Archivist" });
const bubbleList = () => page.getByRole("list", { name: "Archivist conversation" });
const pageConversation = () => page.getByRole("region", { name: "Conversation" });
const openBubble = async () => {
  if (await bubble().isVisible()) return;
  await openButton().click();
  await bubble().waitFor();
};
const closeBubble = async () => {
  if (await bubble().isVisible()) await page.getByRole("button", { name: "Minimize archivist" }).click();
};
const storedTurns = () =>
  page.evaluate(
    (key) => JSON.parse(localStorage.getItem(key) ?? "[]") as { text: string; role: string }[],
    STORAGE_KEY,
  );
const goToArchivistPage = async () => {
  await page.locator('nav a[href="/archivist"]').click();
  await page.getByRole("heading", { name: "Archivist", level: 1 }).waitFor();
};
const messageField = () => page.getByRole("textbox", { name: "Message to archivist" });
/** Asks "find harbour" from the bubble and waits for the reply; the bubble is left open. */
const askForHarbour = async () => {
  await openBubble();
  await messageField().fill("find harbour");
  await messageField().press("Enter");
  await bubbleList()
    .getByText(/I found 1 item in the archive/)
    .waitFor();
};
const approvals = async () =>
  (
    (await readFile(join(server.root, "archivist", "transcript.jsonl"), "utf8").catch(() => "")).match(
      /"decision":"approve"/g,
    ) ?? []
  ).length;

describe.skipIf(!hasServerBinary() && !process.env.CI)("Archivist bubble and page", () => {
  beforeAll(async () => {
    scratch = await mkdtemp(join(tmpdir(), "velmora-archivist-e2e-"));
    openerLog = join(scratch, "opener.log");
    server = await startServer({ env: { VELMORA_OPENER_LOG: openerLog } });
    await importFiles(server.base, SEED);
    dist = await serveDist();
    browser = await launchBrowser();
  });

  // Every test starts on the Dashboard of a fresh page, with no conversation kept from an earlier one.
  beforeEach(async () => {
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await page.goto(`${dist.url}/`);
    await openButton().waitFor({ timeout: 30_000 });
  });

  afterEach(async () => {
    await context?.close();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  it("greets once and names an imported item in the reply to a question from the bubble", async () => {
    await expect.poll(async () => (await storedTurns()).length).toBe(1);
    await screenshot(page, "archivist-bubble-closed");
    await openBubble();
    expect(await page.getByTestId("archivist-bubble-subtitle").textContent()).toBe("2 indexed files");
    const greeting = bubbleList().getByRole("listitem");
    expect(await greeting.count()).toBe(1);
    expect(await greeting.textContent()).toContain("I can see 2 indexed files.");

    await askForHarbour();
    const items = await bubbleList().getByRole("listitem").allTextContents();
    expect(items[0]).toContain("Harbour survey");
    expect(items[1]).toBe("find harbour");
    expect(await messageField().inputValue()).toBe("");
    await screenshot(page, "archivist-bubble-open");
  });

  it("shows the same conversation on the page, newest first, with its match count", async () => {
    await expect.poll(async () => (await storedTurns()).length).toBe(1);
    await askForHarbour();
    await closeBubble();
    await goToArchivistPage();
    const cards = pageConversation().locator("article");
    await expect.poll(() => cards.count()).toBe(3);
    expect(await cards.nth(0).textContent()).toContain("Harbour survey");
    expect(await cards.nth(0).textContent()).toMatch(/1 matches/);
    expect(await cards.nth(0).textContent()).toMatch(/0 actions/);
    expect(await cards.nth(1).locator("h3").textContent()).toBe("You");
    expect(await cards.nth(2).textContent()).toContain("I can see 2 indexed files.");
    expect(await page.getByText("Ready with context").isVisible()).toBe(true);
    expect(await page.getByText("Local I/O cache: velmora.archivist.history.v1").isVisible()).toBe(true);
    await waitForAnimationsDone(page);
    await screenshot(page, "archivist-page");
  });

  it('answers "Review ontology" once: Allow on the page shows "approved" in both views', async () => {
    await goToArchivistPage();
    const approvedBefore = await approvals();
    await page.getByRole("button", { name: "Review ontology" }).click();
    const box = pageConversation().getByTestId("consent-request");
    await box.getByRole("button", { name: "Allow" }).waitFor();
    expect(await box.textContent()).toContain("Review ontology");
    await screenshot(page, "archivist-page-consent");

    await box.getByRole("button", { name: "Allow" }).dblclick();
    await box.getByText("approved", { exact: true }).waitFor();
    expect(await approvals()).toBe(approvedBefore + 1);
    expect(await box.getByRole("button", { name: "Allow" }).count()).toBe(0);
    await pageConversation()
      .getByText(/^The ontology review is done/)
      .waitFor();
    expect(await pageConversation().getByText("Allowed: Review ontology").isVisible()).toBe(true);

    await openBubble();
    const bubbleBox = bubbleList().getByTestId("consent-request");
    await bubbleBox.getByText("approved", { exact: true }).waitFor();
    expect(await bubbleBox.getByRole("button", { name: "Allow" }).count()).toBe(0);
    await screenshot(page, "archivist-page-with-bubble");
  });

  it("restores the conversation after a reload", async () => {
    await askForHarbour();
    await closeBubble();
    await goToArchivistPage();
    await expect.poll(async () => (await storedTurns()).length).toBe(3);
    await page.reload();
    await page.getByRole("heading", { name: "Archivist", level: 1 }).waitFor();
    await expect.poll(() => pageConversation().locator("article").count()).toBe(3);
    expect(await pageConversation().locator("article").first().textContent()).toContain("Harbour survey");
  });

  it('"Reveal transcript" asks the server to show the transcript file', async () => {
    // The transcript exists once the Archivist has replied.
    await askForHarbour();
    await closeBubble();
    await goToArchivistPage();
    const state = await serverJson<{ transcript_path?: string }>(server.base, "/api/archivist/state");
    expect(state.transcript_path).toBeTruthy();
    const reveal = page.getByRole("button", { name: "Reveal transcript" });
    await expect.poll(() => reveal.getAttribute("title")).toBe(state.transcript_path);
    await reveal.click();
    await expect
      .poll(async () => (await readFile(openerLog, "utf8").catch(() => "")).includes("transcript.jsonl"), {
        timeout: 5_000,
      })
      .toBe(true);
  });

  it.each([
    ["the page", async () => page.getByRole("button", { name: "Clear local history" }).click()],
    [
      "the bubble",
      async () => {
        await openBubble();
        await page.getByRole("button", { name: "Clear archivist conversation" }).click();
      },
    ],
  ])("clearing from %s leaves one new greeting in both views", async (_view, clear) => {
    await askForHarbour();
    await closeBubble();
    await goToArchivistPage();
    await expect.poll(() => pageConversation().locator("article").count()).toBe(3);
    await clear();
    await expect.poll(async () => (await storedTurns()).length).toBe(1);
    expect(await bubble().count()).toBe(0);
    const cards = pageConversation().locator("article");
    await expect.poll(() => cards.count()).toBe(1);
    expect(await cards.first().textContent()).toContain("I can see 2 indexed files.");
    await openBubble();
    expect(await bubbleList().getByRole("listitem").count()).toBe(1);
  });

  it("keeps working over a malformed stored conversation", async () => {
    // The greeting is written first, so the malformed store is not written over.
    await expect.poll(async () => (await storedTurns()).length).toBe(1);
    await page.evaluate((key) => {
      localStorage.setItem(
        key,
        JSON.stringify([
          { role: "assistant", text: "bad members", consentRequests: "all", provider: { name: 1 }, actionCount: "3" },
          { role: "assistant", text: "bad request", consentRequests: [{ id: 1 }, { id: "c", label: "Kept" }] },
          { role: "system", text: "dropped" },
          { role: "user", text: "same id", id: "user-1" },
          { role: "user", text: "same id again", id: "user-1" },
        ]),
      );
    }, STORAGE_KEY);
    await page.goto(`${dist.url}/files`);
    await openButton().click();
    const items = bubbleList().getByRole("listitem");
    await expect.poll(() => items.count()).toBe(4);
    expect(await items.allTextContents()).toEqual([
      "same id again",
      "same id",
      expect.stringContaining("bad request"),
      "bad members",
    ]);
    await bubbleList().getByTestId("consent-request").getByText("Kept").waitFor();

    await messageField().fill("explain my archive");
    await messageField().press("Enter");
    await expect.poll(() => items.count()).toBe(6);
    expect((await storedTurns()).map((turn) => turn.text)).not.toContain("dropped");
  });

  it("fits a narrow window", async () => {
    await page.setViewportSize({ width: 420, height: 820 });
    await goToArchivistPage();
    await pageConversation().locator("article").first().waitFor();
    await waitForAnimationsDone(page);
    await screenshot(page, "archivist-page-narrow");
    await openBubble();
    const box = await bubble().boundingBox();
    expect(box).not.toBeNull();
    expect(box!.x).toBeGreaterThanOrEqual(0);
    expect(box!.x + box!.width).toBeLessThanOrEqual(420);
    await screenshot(page, "archivist-bubble-narrow");
  });
});
