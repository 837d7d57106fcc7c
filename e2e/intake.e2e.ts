// The Intake page in real Chromium against the real archive server: files dropped through the
// page's own drop event go through hashing, the duplicate check, upload and polling into the
// archive; duplicates are asked about; stored copies preview; the queue survives leaving the page.
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import type { Browser, BrowserContext, Dialog, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { INTAKE_SNAPSHOT_KEY } from "../ui/intake/intakeSnapshot";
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

interface DropSpec {
  name: string;
  type: string;
  /** Text content, or "png" for a small image drawn on a canvas in the page. */
  text?: string;
  png?: { width: number; height: number; colour: string };
  /** Repeats `text` this many times. */
  repeat?: number;
}

const NOTES: DropSpec = { name: "field-notes.txt", type: "text/plain", text: "Field notes from the harbour survey.\n" };
const PHOTO: DropSpec = { name: "harbour.png", type: "image/png", png: { width: 64, height: 48, colour: "#2a9d8f" } };
const LOG: DropSpec = {
  name: "survey-log.txt",
  type: "text/plain",
  text: "tide gauge reading recorded at the north pier station\n",
  repeat: 20_000,
};

const STEPS = ["Queuing", "Analyzing source...", "Classifying...", "Done"];

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;

/** Builds the files in the page (real File objects) and drops them on the zone. */
async function dropFiles(files: DropSpec[], { screenshotWhileDragging }: { screenshotWhileDragging?: string } = {}) {
  const transfer = await page.evaluateHandle(async (specs: DropSpec[]) => {
    const transfer = new DataTransfer();
    for (const spec of specs) {
      let body: BlobPart;
      if (spec.png) {
        const canvas = document.createElement("canvas");
        canvas.width = spec.png.width;
        canvas.height = spec.png.height;
        const paint = canvas.getContext("2d")!;
        paint.fillStyle = spec.png.colour;
        paint.fillRect(0, 0, canvas.width, canvas.height);
        paint.fillStyle = "#f4a261";
        paint.fillRect(8, 8, canvas.width / 2, canvas.height / 2);
        body = await new Promise<Blob>((done) => canvas.toBlob((blob) => done(blob!), "image/png"));
      } else {
        body = (spec.text ?? "").repeat(spec.repeat ?? 1);
      }
      transfer.items.add(new File([body], spec.name, { type: spec.type, lastModified: 1_760_000_000_000 }));
    }
    return transfer;
  }, files);
  const zone = page.getByTestId("intake-drop-zone");
  await zone.dispatchEvent("dragenter", { dataTransfer: transfer });
  await zone.dispatchEvent("dragover", { dataTransfer: transfer });
  if (screenshotWhileDragging) {
    await zone.getByText("Release to ingest").waitFor();
    await waitForAnimationsDone(page);
    await screenshot(page, screenshotWhileDragging);
  }
  await zone.dispatchEvent("drop", { dataTransfer: transfer });
  await transfer.dispose();
}

/** Records, per queue entry, every state its card passes through. */
async function recordCardStates() {
  await page.evaluate(() => {
    const seen: string[][] = [];
    (window as unknown as { __intakeStates: string[][] }).__intakeStates = seen;
    const sample = () => {
      document.querySelectorAll("[data-testid=intake-queue-entry]").forEach((entry, index) => {
        const line = entry.querySelector("[data-testid=intake-status-line]");
        const state = line ? (line.textContent ?? "") : "Queuing";
        const states = (seen[index] ??= []);
        if (states[states.length - 1] !== state) states.push(state);
      });
    };
    new MutationObserver(sample).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

async function cardStates(): Promise<string[][]> {
  return page.evaluate(() => (window as unknown as { __intakeStates: string[][] }).__intakeStates);
}

function entry(index: number) {
  return page.getByTestId("intake-queue-entry").nth(index);
}

async function waitForStored(index: number) {
  await entry(index)
    .getByText(/^Stored in /)
    .waitFor({ timeout: 30_000 });
}

function nextDialog(): Promise<Dialog> {
  return new Promise((done) => page.once("dialog", done));
}

/** Drops the files on a page that says yes to every duplicate question, and waits until each is stored. */
async function dropAndStore(files: DropSpec[]) {
  page.on("dialog", (dialog) => void dialog.accept());
  const first = await page.getByTestId("intake-queue-entry").count();
  await dropFiles(files);
  for (const index of files.keys()) await waitForStored(first + index);
}

async function notesInArchive(): Promise<number> {
  const listed = await serverJson<{ items: { file_name?: string }[] }>(server.base, "/api/frameworks");
  return listed.items.filter((item) => item.file_name === NOTES.name).length;
}

describe.skipIf(!hasServerBinary())("Intake page", () => {
  beforeAll(async () => {
    server = await startServer();
    dist = await serveDist();
    browser = await launchBrowser();
  });

  // Every test starts on a fresh Intake page with an empty queue and no kept snapshot.
  beforeEach(async () => {
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await page.goto(`${dist.url}/drop`);
    await page.getByRole("heading", { name: "Intake" }).waitFor({ timeout: 30_000 });
  });

  afterEach(async () => {
    await context?.close();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("takes three dropped files into the archive, one after another", async () => {
    await recordCardStates();
    await page.getByLabel("Context hint").fill("  harbour survey  ");
    await dropFiles([NOTES, PHOTO, LOG], { screenshotWhileDragging: "intake-dragging" });
    for (const index of [0, 1, 2]) await waitForStored(index);
    await screenshot(page, "intake-three-done");

    // A small job may finish before the first poll, 800 ms after its upload: every card starts
    // queuing, ends done, and never steps back on the way.
    for (const [index, states] of (await cardStates()).entries()) {
      expect(states[0], `card ${index} starts queuing`).toBe("Queuing");
      expect(states[states.length - 1], `card ${index} ends done`).toBe("Done");
      const order = states.map((state) => STEPS.indexOf(state === "Pending..." ? "Queuing" : state));
      expect(
        order.every((step) => step >= 0),
        `card ${index}: ${states.join(" → ")}`,
      ).toBe(true);
      expect(
        [...order].sort((a, b) => a - b),
        `card ${index} never goes back`,
      ).toEqual(order);
    }
    for (const index of [0, 1, 2]) {
      const card = entry(index);
      expect(await card.locator("[data-lit=true]").count()).toBe(3);
      const folder = (await card.getByText(/^Stored in /).textContent())!.slice("Stored in ".length);
      const stored = join(server.root, "library", folder);
      expect(existsSync(stored), stored).toBe(true);
      expect(readdirSync(stored).length).toBeGreaterThan(0);
    }
    const listed = await serverJson<{ items: { file_name?: string; contexts?: string[] }[] }>(
      server.base,
      "/api/frameworks",
    );
    expect(listed.items.map((item) => item.file_name).sort()).toEqual([LOG.name, NOTES.name, PHOTO.name].sort());
    // The hint went out trimmed; the server keeps it as a slug.
    expect(listed.items.every((item) => item.contexts?.includes("harbour-survey"))).toBe(true);
  });

  it("asks before importing a duplicate: Cancel skips it, OK imports another copy", async () => {
    // The notes are in the archive, put there by the first test or here.
    await importFiles(server.base, [{ name: NOTES.name, content: NOTES.text! }]);
    const copies = await notesInArchive();
    expect(copies).toBeGreaterThan(0);
    const declined = nextDialog();
    await dropFiles([NOTES]);
    const prompt = await declined;
    expect(prompt.type()).toBe("confirm");
    expect(prompt.message()).toMatch(
      /^VELM0\.RA already has 1 artifact\(s\) with the same content hash\.\n\n- .+\n\nImport another working copy anyway\?$/,
    );
    await prompt.dismiss();
    await entry(0).getByText("Duplicate skipped by user.").waitFor();
    expect(await entry(0).getByTestId("intake-status-line").textContent()).toBe("Pending...");
    await entry(0).scrollIntoViewIfNeeded();
    await screenshot(page, "intake-duplicate-skipped");

    const accepted = nextDialog();
    await dropFiles([NOTES]);
    await (await accepted).accept();
    // Entries of one file share its id, so the skipped one follows the accepted upload's job too.
    await waitForStored(1);
    await waitForStored(0);
    expect(await notesInArchive()).toBe(copies + 1);
  });

  it("previews a stored image and a stored text file", async () => {
    await dropAndStore([NOTES, PHOTO]);
    await entry(1).getByRole("button", { name: "Preview copy" }).click();
    const image = page.getByRole("complementary", { name: "Intake preview" }).locator("img");
    await image.waitFor();
    await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(64);
    await screenshot(page, "intake-preview-image");

    await entry(0).getByRole("button", { name: "Preview copy" }).click();
    const frame = page.getByRole("complementary", { name: "Intake preview" }).locator("iframe");
    await frame.waitFor();
    expect(await frame.getAttribute("sandbox")).toBe("");
    await expect
      .poll(() => frame.contentFrame().locator("body").textContent(), { timeout: 10_000 })
      .toContain("Field notes from the harbour survey.");
    await screenshot(page, "intake-preview-text");
  });

  it("brings the queue, the hints and the preview back after leaving the page", async () => {
    await page.getByLabel("Context hint").fill("  harbour survey  ");
    await dropAndStore([NOTES, PHOTO]);
    await entry(0).getByRole("button", { name: "Preview copy" }).click();
    await page.getByRole("complementary", { name: "Intake preview" }).locator("iframe").waitFor();
    const before = await page.getByTestId("intake-queue-entry").count();
    // The page keeps itself a moment after the last change, and not when it is left: wait for its write.
    await page.waitForFunction(
      ({ key, count }) => {
        const payload = (JSON.parse(localStorage.getItem(key) ?? "{}") as { payload?: Record<string, unknown> })
          .payload;
        const queue = payload?.queue as { job?: { status?: string } }[] | undefined;
        return (
          payload?.contextHint === "  harbour survey  " &&
          typeof payload.previewPath === "string" &&
          queue?.length === count &&
          queue.every((item) => item.job?.status === "done")
        );
      },
      { key: INTAKE_SNAPSHOT_KEY, count: before },
      { polling: 50 },
    );
    await page.getByRole("link", { name: "Dashboard" }).click();
    await page.getByRole("heading", { name: "Intake" }).waitFor({ state: "detached" });
    await page.getByRole("link", { name: "Intake" }).click();

    await page.getByText("Restored from just now.").waitFor();
    expect(await page.getByTestId("intake-queue-entry").count()).toBe(before);
    expect(await page.getByLabel("Context hint").inputValue()).toBe("  harbour survey  ");
    expect(
      await entry(0)
        .getByText(/^Stored in /)
        .count(),
    ).toBe(1);
    const frame = page.getByRole("complementary", { name: "Intake preview" }).locator("iframe");
    await frame.waitFor();
    await screenshot(page, "intake-restored");

    // Refresh drops only unfinished items; every restored one is done.
    await page.getByRole("button", { name: "Refresh" }).click();
    await page.getByText(/Restored from/).waitFor({ state: "detached" });
    expect(await page.getByTestId("intake-queue-entry").count()).toBe(before);
    await page.getByRole("button", { name: "Clear done" }).click();
    await page.getByText("Processing queue").waitFor({ state: "detached" });
  });
});
