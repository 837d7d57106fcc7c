// The Files page in real Chromium against the real archive server: a fixture tree the test writes
// is browsed, scanned, sorted, pinned, previewed and copied into the archive; the originals stay
// byte-identical; the page comes back as it was left.
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { crc32, deflateSync } from "node:zlib";
import type { Browser, BrowserContext, Dialog, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { FILES_SNAPSHOT_KEY } from "../ui/files/filesSnapshot";
import {
  hasServerBinary,
  importFiles,
  launchBrowser,
  openAppPage,
  screenshot,
  serveDist,
  startServer,
  type DistServer,
  type TestServer,
  waitForPageSnapshot,
} from "./harness";

/** A solid-colour PNG of the given size, written without a canvas. */
function png(width: number, height: number, [r, g, b]: [number, number, number]): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat())]);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(pixels)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let tree: string;
let openerLog: string;

const FILES = {
  "survey notes.txt": "Harbour survey notes: tide gauge readings at the north pier.\n",
  "ledger.csv": "date,amount\n2024-01-02,12.50\n",
  "page.html": "<h1>Harbour</h1><script>window.parent.__htmlScriptRan = true; document.title = 'ran';</script>\n",
  "song.mp3": "ID3 not really audio, but named so",
  "fresh.md": "# A note that is copied in once\n",
} as const;

function write(path: string, content: string | Buffer) {
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, content);
}

function row(name: string) {
  return page.locator(`[data-testid=files-entry][data-path="${join(tree, name)}"]`);
}

async function openPath(path: string) {
  const field = page.getByLabel("Folder path");
  await field.fill(path);
  await field.press("Enter");
  await expect.poll(() => field.inputValue()).toBe(path);
  await page.getByText("Reading folder...").waitFor({ state: "detached" });
}

async function names(): Promise<string[]> {
  return page
    .getByTestId("files-entry")
    .evaluateAll((rows) => rows.map((r) => (r.getAttribute("data-path") ?? "").split("/").pop() ?? ""));
}

/** Answers the next dialog as it opens (a click waits until it is answered); gives the dialog. */
function answerNextDialog(accept: boolean): Promise<Dialog> {
  return new Promise((done) =>
    page.once("dialog", (dialog) => {
      void (accept ? dialog.accept() : dialog.dismiss()).then(() => done(dialog));
    }),
  );
}

function card(name: string) {
  return page.locator(`[data-testid=copy-queue-item][data-path="${join(tree, name)}"]`);
}

/** Opens the intake options, where the copy queue's cards are shown. */
async function openIntakeOptions() {
  await page.getByRole("button", { name: "Intake options" }).click();
  await page.getByRole("region", { name: "Intake options" }).waitFor();
}

/** Puts a file of the tree into the archive as another client would; one already there stays as it is. */
async function archiveCopyOf(name: string) {
  await importFiles(server.base, [{ name, content: readFileSync(join(tree, name)) }]);
}

describe.skipIf(!hasServerBinary())("Files page", () => {
  beforeAll(async () => {
    const scratch = join(process.env.TMPDIR ?? "/tmp", `velmora-files-e2e-${process.pid}`);
    mkdirSync(scratch, { recursive: true });
    openerLog = join(scratch, "opener.log");
    server = await startServer({ env: { VELMORA_OPENER_LOG: openerLog } });
    mkdirSync(join(server.home, "Downloads"), { recursive: true });
    mkdirSync(join(server.home, "Documents"), { recursive: true });
    write(join(server.home, "Downloads", "from-the-web.txt"), "downloaded\n");
    tree = join(server.home, "sources");
    for (const [name, content] of Object.entries(FILES)) write(join(tree, name), content);
    write(join(tree, "harbour.png"), png(96, 64, [42, 157, 143]));
    // A folder of 10,000 bytes in three files, two levels deep.
    write(join(tree, "photos", "a.raw"), Buffer.alloc(3000, 1));
    write(join(tree, "photos", "b.raw"), Buffer.alloc(5000, 2));
    write(join(tree, "photos", "old", "c.raw"), Buffer.alloc(2000, 3));
    write(join(tree, "empty-folder", ".keep"), "");

    dist = await serveDist();
    browser = await launchBrowser();
  });

  // Every test starts at the roots of a fresh page, with no view, pin, ticks or queue kept.
  beforeEach(async () => {
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await page.goto(`${dist.url}/files`);
    await page.getByRole("heading", { name: "Files" }).waitFor({ timeout: 30_000 });
    await page.getByText("Reading folder...").waitFor({ state: "detached" });
  });

  afterEach(async () => {
    await context?.close();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("lists the roots at mount, then a typed folder in size order with its sizes", async () => {
    await page.locator(`[data-testid=files-entry][data-path="/"]`).waitFor();
    await page.locator(`[data-testid=files-entry][data-path="${server.home}"]`).waitFor();
    await screenshot(page, "files-roots");

    await openPath(tree);
    // Folders first, each group largest first; without a scan folders weigh nothing yet.
    const bySize = [...Object.keys(FILES), "harbour.png"]
      .map((name) => ({ name, size: statSync(join(tree, name)).size }))
      .sort((a, b) => b.size - a.size || a.name.localeCompare(b.name))
      .map(({ name }) => name);
    expect(await names()).toEqual(["empty-folder", "photos", ...bySize]);
    const png96 = readFileSync(join(tree, "harbour.png")).length;
    expect(await row("harbour.png").getByRole("cell").nth(2).textContent()).toBe(`${png96} B`);
    expect(await row("photos").getByRole("cell").nth(8).textContent()).toBe("Open");
    expect(await row("ledger.csv").getByRole("cell").nth(8).textContent()).toBe("Copy in");
  });

  it("weighs folders with the cached scan, and reuses the scan on a second pass", async () => {
    await openPath(tree);
    await page.getByRole("button", { name: "Cached scan" }).click();
    await page.getByRole("button", { name: "Quick view" }).waitFor();
    await expect.poll(() => row("photos").getByRole("cell").nth(2).textContent()).toBe("9.8 KB");
    expect(await row("photos").getByRole("cell").nth(3).textContent()).toBe("3");
    expect(await row("photos").getByRole("cell").nth(4).textContent()).toBe("1");
    await expect
      .poll(() => page.getByTestId("files-status").textContent())
      .toMatch(/Cached scan active - \d+ folder summaries tracked - updated this pass/);
    expect(await names()).toEqual(expect.arrayContaining(["photos", "empty-folder"]));
    expect((await names()).slice(0, 2)).toEqual(["photos", "empty-folder"]);

    await page.getByRole("button", { name: "Refresh" }).click();
    await row("photos").getByText("cached", { exact: true }).waitFor();
    await expect
      .poll(() => page.getByTestId("files-status").textContent())
      .toMatch(/folder summaries tracked - reused where possible/);
    await screenshot(page, "files-table-scanned");
  });

  it("keeps the sort, group and view choices over a reload", async () => {
    await openPath(tree);
    await page.getByLabel("Sort files").selectOption("name");
    await page.getByRole("button", { name: "Desc" }).click();
    await page.getByRole("button", { name: "Folders first" }).click();
    await page.getByRole("button", { name: "Chronological mix" }).waitFor();
    expect(await names()).toEqual([
      "empty-folder",
      "fresh.md",
      "harbour.png",
      "ledger.csv",
      "page.html",
      "photos",
      "song.mp3",
      "survey notes.txt",
    ]);
    await page.getByTitle("Compact view").click();
    await waitForPageSnapshot(page, FILES_SNAPSHOT_KEY, { viewMode: "compact", sortKey: "name", groupMode: "mixed" });
    await page.reload();
    await page.getByRole("heading", { name: "Files" }).waitFor();
    await page.getByText("Reading folder...").waitFor({ state: "detached" });
    expect(await page.getByLabel("Sort files").inputValue()).toBe("name");
    await page.getByRole("button", { name: "Asc" }).waitFor();
    await page.getByRole("button", { name: "Chronological mix" }).waitFor();
    expect(await page.getByTitle("Compact view").getAttribute("aria-pressed")).toBe("true");
    expect(await page.locator("li[data-testid=files-entry]").count()).toBe(8);
    await screenshot(page, "files-compact");

    await page.getByTitle("Cards view").click();
    await page.getByRole("button", { name: "Chronological mix" }).click();
    await page.getByLabel("Sort files").selectOption("size");
    await page.getByRole("button", { name: "Asc" }).click();
    await page.getByRole("button", { name: "Desc" }).waitFor();
    await screenshot(page, "files-cards");
    await page.getByTitle("Table view").click();
  });

  it("pins the current folder, keeps the pin over a reload, and removes it", async () => {
    await openPath(tree);
    const removeControl = page.getByRole("button", { name: `Remove pin ${tree}`, includeHidden: true });
    await page.getByRole("button", { name: "Pin current" }).click();
    // The pin and the current folder are one place: its card carries the remove control.
    await expect.poll(() => removeControl.count()).toBe(1);
    await waitForPageSnapshot(page, FILES_SNAPSHOT_KEY, { pinnedPlaces: [tree] });
    await page.reload();
    await page.getByRole("heading", { name: "Files" }).waitFor();
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("velmora.files.pinned_places")))!)).toEqual([
      tree,
    ]);
    // At the roots there is no current folder: the pin has its own card, named by its last segment.
    await page.getByRole("button", { name: "Roots" }).click();
    await expect.poll(() => page.getByLabel("Folder path").inputValue()).toBe("");
    const pinned = page.getByTestId("quick-place").filter({ has: page.getByText("sources", { exact: true }) });
    await pinned.hover();
    await screenshot(page, "files-pinned");
    await pinned.getByTitle(tree, { exact: true }).click();
    await expect.poll(() => page.getByLabel("Folder path").inputValue()).toBe(tree);
    await page.getByTestId("quick-place").filter({ hasText: "Current" }).hover();
    await removeControl.click();
    await expect.poll(() => removeControl.count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem("velmora.files.pinned_places"))).toBe("[]");
  });

  it("opens the home folder's Downloads from the quick places", async () => {
    await openPath(tree);
    await page.getByTestId("quick-place").filter({ hasText: "Downloads" }).getByRole("button").click();
    await expect.poll(() => page.getByLabel("Folder path").inputValue()).toBe(join(server.home, "Downloads"));
    await page
      .locator(`[data-testid=files-entry][data-path="${join(server.home, "Downloads", "from-the-web.txt")}"]`)
      .waitFor();
  });

  it("previews a text file, an image, an HTML file without running it, an audio file and a folder", async () => {
    await openPath(tree);
    const panel = page.getByRole("region", { name: "Source preview" });
    await row("survey notes.txt").click();
    const frame = panel.locator("iframe");
    await frame.waitFor();
    expect(await frame.getAttribute("sandbox")).toBe("");
    await expect
      .poll(() => frame.contentFrame().locator("body").textContent(), { timeout: 10_000 })
      .toContain("Harbour survey notes");
    await screenshot(page, "files-preview-text");

    await row("harbour.png").click();
    const image = panel.locator("img");
    await image.waitFor();
    await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(96);
    await screenshot(page, "files-preview-image");

    await row("page.html").click();
    await expect
      .poll(() => panel.locator("iframe").contentFrame().locator("body").textContent(), { timeout: 10_000 })
      .toContain("<script>");
    expect(await panel.locator("iframe").getAttribute("sandbox")).toBe("");
    // A script in the document would have run before its frame finished loading.
    await (await (await panel.locator("iframe").elementHandle())!.contentFrame())!.waitForLoadState("load");
    expect(await page.evaluate(() => (window as unknown as { __htmlScriptRan?: boolean }).__htmlScriptRan)).toBe(
      undefined,
    );

    await row("song.mp3").click();
    await panel.getByText("Metadata only for this source type.").waitFor();
    expect(await panel.locator("iframe, img, video").count()).toBe(0);

    await row("photos").click();
    await panel.getByText("Folders and drives can be opened or scanned; previews are file-only.").waitFor();
    await screenshot(page, "files-preview-folder");
  });

  it("copies two ticked files in, leaving the originals byte-identical", async () => {
    await openPath(tree);
    const before = ["survey notes.txt", "harbour.png"].map((name) => readFileSync(join(tree, name)));
    await page.getByRole("checkbox", { name: "Select survey notes.txt for VELM0.RA intake" }).check();
    await page.getByRole("checkbox", { name: "Select harbour.png for VELM0.RA intake" }).check();
    await expect.poll(() => page.getByTestId("files-status").textContent()).toMatch(/Selected: 2 file\(s\) - /);
    await page.getByRole("button", { name: "Copy selected" }).click();
    await page.getByRole("region", { name: "Intake options" }).waitFor();
    for (const name of ["survey notes.txt", "harbour.png"]) {
      await card(name).locator("[data-status=done]").waitFor({ timeout: 30_000 });
    }
    await screenshot(page, "files-queue");
    ["survey notes.txt", "harbour.png"].forEach((name, index) =>
      expect(readFileSync(join(tree, name)).equals(before[index])).toBe(true),
    );
    // The ticks stay after the copy.
    expect(await page.getByRole("checkbox", { name: "Select harbour.png for VELM0.RA intake" }).isChecked()).toBe(true);
  });

  it("asks before copying a duplicate: declined it fails on its card, accepted it is copied", async () => {
    await archiveCopyOf("survey notes.txt");
    await openPath(tree);
    await openIntakeOptions();
    const declined = answerNextDialog(false);
    await row("survey notes.txt").getByRole("button", { name: "Copy in" }).click();
    const prompt = await declined;
    expect(prompt.type()).toBe("confirm");
    expect(prompt.message()).toMatch(
      /^VELM0\.RA found 1 duplicate file\(s\) already in the archive\.\n\n- survey notes\.txt\n {4}matches: .+\n\nOriginals stay untouched either way\. Import another VELM0\.RA working copy anyway\?$/,
    );
    await card("survey notes.txt")
      .locator("[data-status=failed]")
      .getByText(/^Error: /)
      .waitFor();

    const accepted = answerNextDialog(true);
    await row("survey notes.txt").getByRole("button", { name: "Copy in" }).click();
    await accepted;
    await card("survey notes.txt").locator("[data-status=done]").waitFor({ timeout: 30_000 });
  });

  it("keeps the first request's job when the second request is refused", async () => {
    // harbour.png is in the archive, so it goes in a second request, which is refused; fresh.md is not.
    await archiveCopyOf("harbour.png");
    await openPath(tree);
    await page.route("**/api/files/import", async (route) => {
      const body = JSON.parse(route.request().postData() ?? "{}") as { allow_duplicate?: boolean };
      if (body.allow_duplicate) await route.fulfill({ status: 503, contentType: "text/plain", body: "busy" });
      else await route.continue();
    });
    try {
      await page.getByRole("checkbox", { name: "Select fresh.md for VELM0.RA intake" }).check();
      await page.getByRole("checkbox", { name: "Select harbour.png for VELM0.RA intake" }).check();
      const asked = answerNextDialog(true);
      await page.getByRole("button", { name: "Copy selected" }).click();
      await asked;
      await card("harbour.png").locator("[data-status=failed]").getByText("Error: 503: busy").waitFor();
      await card("fresh.md").locator("[data-status=done]").waitFor({ timeout: 30_000 });
    } finally {
      await page.unroute("**/api/files/import");
    }
  });

  it("reveals an entry through its menu, which the server hands to the file manager", async () => {
    await openPath(tree);
    await row("ledger.csv").click({ button: "right" });
    const menu = page.getByRole("menu", { name: "Actions for ledger.csv" });
    await menu.waitFor();
    expect(await menu.getByRole("menuitem").allTextContents()).toEqual([
      "Open",
      "Reveal in Windows Explorer",
      "Copy source path",
      "Add to selection",
      "Copy into VELM0.RA",
    ]);
    await screenshot(page, "files-menu");
    await menu.getByRole("menuitem", { name: "Reveal in Windows Explorer" }).click();
    await menu.waitFor({ state: "detached" });
    await expect
      .poll(() => {
        try {
          return readFileSync(openerLog, "utf8");
        } catch {
          return "";
        }
      })
      .toContain(`file://${join(tree, "ledger.csv")}`);

    // "Open" hands a file to the system and leaves the listing; on a folder it opens the folder.
    await row("fresh.md").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Open" }).click();
    await expect.poll(() => readFileSync(openerLog, "utf8")).toContain(JSON.stringify(join(tree, "fresh.md")));
    expect(await page.getByLabel("Folder path").inputValue()).toBe(tree);
    await row("photos").click({ button: "right" });
    await page.getByRole("menu", { name: "Actions for photos" }).waitFor();
    expect(await page.getByRole("menuitem").allTextContents()).toEqual([
      "Open",
      "Reveal in Windows Explorer",
      "Copy source path",
    ]);
    await page.getByRole("menuitem", { name: "Open" }).click();
    await expect.poll(() => page.getByLabel("Folder path").inputValue()).toBe(join(tree, "photos"));
    // A double-click on a folder's row opens it too. (The intake options above the listing, closed
    // here, change with the selection, which would move the row between the two clicks.)
    expect(await page.getByRole("region", { name: "Intake options" }).count()).toBe(0);
    await page.locator(`[data-testid=files-entry][data-path="${join(tree, "photos", "old")}"]`).dblclick();
    await expect.poll(() => page.getByLabel("Folder path").inputValue()).toBe(join(tree, "photos", "old"));
  });

  it("comes back to the same folder, selection, view and queue after leaving the page", async () => {
    await openPath(tree);
    await openIntakeOptions();
    await row("ledger.csv").getByRole("button", { name: "Copy in" }).click();
    await card("ledger.csv").locator("[data-status=done]").waitFor({ timeout: 30_000 });
    await row("ledger.csv").click();
    await page.getByTitle("Cards view").click();
    const queued = await page.getByTestId("copy-queue-item").count();
    expect(queued).toBeGreaterThan(0);
    await waitForPageSnapshot(page, FILES_SNAPSHOT_KEY, {
      currentPath: tree,
      viewMode: "cards",
      selectedPath: join(tree, "ledger.csv"),
    });
    await page.getByRole("link", { name: "Dashboard" }).click();
    await page.getByRole("heading", { name: "Files" }).waitFor({ state: "detached" });
    await page.getByRole("link", { name: "Files" }).click();
    await page.getByText("Restored from just now.").waitFor();
    await expect.poll(() => page.getByLabel("Folder path").inputValue()).toBe(tree);
    expect(await page.getByTitle("Cards view").getAttribute("aria-pressed")).toBe("true");
    await expect.poll(() => page.getByTestId("files-status").textContent()).toContain("Selected: ledger.csv - ");
    expect(await page.getByTestId("copy-queue-item").count()).toBe(queued);
    await screenshot(page, "files-restored");
  });

  it("drops the side column on a narrow window", async () => {
    await openPath(tree);
    await openIntakeOptions();
    await page.setViewportSize({ width: 1100, height: 820 });
    await page.getByTitle("Table view").click();
    await page.getByRole("button", { name: "Intake options" }).click();
    await page.getByRole("region", { name: "Intake options" }).waitFor({ state: "detached" });
    expect(await page.getByRole("region", { name: "Source preview" }).isVisible()).toBe(false);
    await screenshot(page, "files-narrow");
    await page.setViewportSize({ width: 1280, height: 820 });
  });
});
