// The Explorer in real Chromium against the real archive server, seeded by uploading text files.
import type { Browser, BrowserContext, Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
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
  waitForPageSnapshot,
} from "./harness";

interface Seed {
  name: string;
  text: string;
  context_hint?: string;
}

const SEEDS: Seed[] = [
  {
    name: "harbour-survey-notes.txt",
    text: "Harbour survey field notes. Tide gauge readings at the north pier, sediment samples and a sketch of the breakwater.\n",
    context_hint: "harbour survey",
  },
  {
    name: "quarterly-tax-return.txt",
    text: "Quarterly tax return worksheet: invoice totals, receipts, deductions and the filing deadline for the accountant.\n",
    context_hint: "client work",
  },
  {
    name: "poem-for-the-sea.md",
    text: "# Poem for the sea\n\nA short poem, a verse about salt and light, drafted for the creative writing circle.\n",
  },
  {
    name: "build-script-notes.txt",
    text: "Build script notes: compile the server with cmake, run the unit tests, then package the release binary.\n",
  },
];

interface FrameworkItem {
  path: string;
  title: string;
  category?: string;
  tags?: string[];
  linked_entities?: { entity_id: string; name: string }[];
  meaning?: Record<string, unknown>;
}

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;

async function ingest(base: string, seed: Seed): Promise<void> {
  const form = new FormData();
  form.append("file", new Blob([seed.text], { type: "text/plain" }), seed.name);
  if (seed.context_hint) form.append("context_hint", seed.context_hint);
  const answer = await fetch(`${base}/api/ingest`, { method: "POST", body: form });
  if (!answer.ok) throw new Error(`ingest ${seed.name}: ${answer.status} ${await answer.text()}`);
  const { job_id } = (await answer.json()) as { job_id: string };
  for (let attempt = 0; attempt < 200; attempt += 1) {
    const job = await serverJson<{ status: string; error?: string }>(base, `/api/jobs/${job_id}`);
    if (job.status === "done") return;
    if (job.status === "failed") throw new Error(`ingest ${seed.name} failed: ${job.error}`);
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error(`ingest ${seed.name} did not finish`);
}

async function items(): Promise<FrameworkItem[]> {
  return (await serverJson<{ items: FrameworkItem[] }>(server.base, "/api/frameworks?limit=1000")).items;
}

interface StoredSettings {
  categories: string[];
  library: { known_contexts: string[] } & Record<string, unknown>;
}

const settings = () => serverJson<StoredSettings>(server.base, "/api/settings");
const rail = () => page.getByTestId("dimensions-rail");
const itemList = () => page.getByRole("region", { name: "Items" });
const card = (title: string): Locator => itemList().getByRole("button", { name: new RegExp(title, "i") });
const nav = (name: string) => page.getByRole("navigation", { name: "Main navigation" }).getByRole("link", { name });

const collapsedLabel = () => page.getByTestId("collapsed-rail-label");
const itemView = () => page.getByTestId("explorer-item-view");

async function openExplorer(path = "/explorer") {
  await page.goto(`${dist.url}${path}`);
  await page.getByTestId("explorer-page").waitFor({ timeout: 30_000 });
}

/** Expands the rail when it is collapsed, and waits until the page shows it expanded. */
async function expandRail() {
  const expand = rail().getByRole("button", { name: "Expand dimensions" });
  if (await expand.isVisible()) await expand.click();
  await rail().getByRole("button", { name: "all", exact: true }).waitFor();
}

/** Opens an item from the list and waits for its detail. */
async function openItem(title: string) {
  await card(title).click();
  await itemView()
    .getByRole("heading", { level: 2, name: new RegExp(title, "i") })
    .waitFor();
}

describe.skipIf(!hasServerBinary())("Explorer page", () => {
  beforeAll(async () => {
    server = await startServer();
    for (const seed of SEEDS) await ingest(server.base, seed);
    const stored = await settings();
    await serverJson(server.base, "/api/settings", {
      method: "PUT",
      body: JSON.stringify({
        library: { ...stored.library, known_contexts: ["harbour-survey", "client-work", "tax-return-2024"] },
      }),
    });
    dist = await serveDist();
    browser = await launchBrowser();
  });

  // Every test starts on a fresh page showing the whole archive, with nothing kept from an earlier one.
  beforeEach(async () => {
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: dist.url });
    await openExplorer();
    await page.getByText("Ontology stack").waitFor({ timeout: 30_000 });
    await expect.poll(() => itemList().getByRole("button").count()).toBe(SEEDS.length);
  });

  afterEach(async () => {
    await context?.close();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("shows the meaning dashboard over the whole archive", async () => {
    await expect.poll(() => page.getByTestId("stack-card").count()).toBe(SEEDS.length);
    expect(await page.getByTestId("timeline-card").count()).toBe(SEEDS.length);
    await screenshot(page, "explorer-dashboard");
  });

  it("counts categories and known contexts over the archive, and filters by them", async () => {
    await expandRail();
    const ledger = await items();
    const documents = ledger.filter((item) => item.category === "documents").length;
    await expect
      .poll(() =>
        rail()
          .getByRole("button", { name: /^documents/i })
          .textContent(),
      )
      .toContain(`(${documents})`);
    const harbour = rail().getByRole("button", { name: "harbour survey (1)" });
    await harbour.waitFor();
    await rail().getByRole("button", { name: "client work (1)" }).waitFor();
    await rail().getByRole("button", { name: "tax return 2024 (0)" }).waitFor();
    await screenshot(page, "explorer-rail-expanded");

    await harbour.click();
    await expect.poll(() => collapsedLabel().textContent()).toBe("harbour survey");
    await expect.poll(() => itemList().getByRole("button").count()).toBe(1);
    await card("harbour survey").waitFor();
    await screenshot(page, "explorer-rail-collapsed");

    await expandRail();
    await rail()
      .getByRole("button", { name: /^media/i })
      .click();
    await itemList().getByText("Nothing here yet.").waitFor();
    await expandRail();
    await rail().getByRole("button", { name: "all", exact: true }).click();
    await expect.poll(() => itemList().getByRole("button").count()).toBe(SEEDS.length);
  });

  it("clears an open item when a filter is chosen, and shows the meaning dashboard", async () => {
    await openItem("harbour survey");
    await expect.poll(() => new URL(page.url()).searchParams.get("path")).not.toBeNull();
    await expandRail();
    await rail().getByRole("button", { name: "client work (1)" }).click();
    await expect.poll(() => collapsedLabel().textContent()).toBe("client work");
    await page.getByText("Ontology stack").waitFor();
    await card("quarterly tax return").waitFor();
    expect(await itemList().getByRole("button").count()).toBe(1);
    expect(await itemView().count()).toBe(0);
    expect(new URL(page.url()).searchParams.get("path")).toBeNull();
  });

  it("shows an item's facts, corrections and its text in a sandboxed frame", async () => {
    await openItem("harbour survey");
    const view = itemView();
    expect(page.url()).toContain(
      `path=${encodeURIComponent((await items()).find((i) => i.title.match(/harbour/i))!.path)}`,
    );
    const frame = view.locator("iframe");
    await frame.waitFor();
    expect(await frame.getAttribute("sandbox")).toBe("");
    expect(await frame.getAttribute("title")).toMatch(/^Preview /);
    const framed = frame.contentFrame();
    await framed.getByText("Tide gauge readings").waitFor();
    for (const name of ["Classification", "Meaning", "Entity link"]) await view.getByRole("region", { name }).waitFor();
    await screenshot(page, "explorer-item-view");

    // At 1600 px the preview stands beside the facts, once the layout has followed the new width.
    await page.setViewportSize({ width: 1600, height: 900 });
    await expect
      .poll(async () => {
        const [facts, preview] = await Promise.all([
          view.getByRole("region", { name: "Classification" }).boundingBox(),
          view.getByRole("region", { name: "Preview" }).boundingBox(),
        ]);
        return preview!.x - (facts!.x + facts!.width);
      })
      .toBeGreaterThan(-1);
    await screenshot(page, "explorer-item-view-1600");
  });

  it("adds a category and a known context to the stored settings", async () => {
    await expandRail();
    await rail().getByRole("button", { name: "Add archive dimension" }).click();
    const name = rail().getByPlaceholder("client-work");
    await name.fill("Documents");
    await name.press("Enter");
    await rail().getByText("That category already exists.").waitFor();
    await name.fill("Field Work");
    await name.press("Enter");
    // The page's answer to the write: the rail collapses onto the new category.
    await expect.poll(() => collapsedLabel().textContent()).toBe("field work");
    await itemList().getByText("Nothing here yet.").waitFor();
    expect((await settings()).categories).toContain("field-work");

    await expandRail();
    await rail().getByText("Dimension added. Run a classification refresh to attach existing files.").waitFor();
    await rail().getByRole("button", { name: "Add archive dimension" }).click();
    await rail().getByLabel("Type").selectOption("context");
    await rail().getByPlaceholder("client-work").fill("Build Script");
    await rail().getByRole("button", { name: "Add", exact: true }).click();
    await expect.poll(() => collapsedLabel().textContent()).toBe("build script");
    expect((await settings()).library.known_contexts).toEqual([
      "harbour-survey",
      "client-work",
      "tax-return-2024",
      "build-script",
    ]);
    await expandRail();
    await rail().getByRole("button", { name: "build script (1)" }).waitFor();
  });

  it("runs a classification refresh and reports it", async () => {
    await expandRail();
    await rail().getByRole("button", { name: "Refresh classification" }).click();
    const note = rail().getByText(/^Reviewed \d+ item\(s\); updated \d+; inferred meaning on \d+\.$/);
    await note.waitFor({ timeout: 30_000 });
    expect(await note.textContent()).toContain(`Reviewed ${SEEDS.length} item(s)`);
    await expect.poll(() => rail().getByRole("button", { name: "Refresh classification" }).isEnabled()).toBe(true);
  });

  it("saves tags and creates and links an entity on the server", async () => {
    await openItem("quarterly tax return");
    const view = itemView();
    const classification = view.getByRole("region", { name: "Classification" });
    await classification.waitFor();
    if (await classification.getByRole("button", { name: "Edit" }).isVisible()) {
      await classification.getByRole("button", { name: "Edit" }).click();
    }
    await classification.getByPlaceholder("whitepaper, cognition").fill("tax, <b>bold</b>, 2024");
    const entity = view.getByRole("region", { name: "Entity link" });
    await entity.getByPlaceholder("Project, person, case, concept").fill("Harbour Accounting");
    await entity.getByRole("button", { name: "Create and link" }).click();
    await classification.getByText("Linked entity Harbour Accounting.").waitFor();
    // The typed tags survive the link.
    expect(await classification.getByPlaceholder("whitepaper, cognition").inputValue()).toBe("tax, <b>bold</b>, 2024");
    await entity.getByText("Local entity ledger: 1 known entity.").waitFor();

    await classification.getByRole("button", { name: "Save" }).click();
    await classification.getByText(/^Updated .*tags.*\.$/).waitFor();
    const stored = (await items()).find((item) => item.title.match(/quarterly tax/i))!;
    expect(stored.tags).toEqual(["tax", "<b>bold</b>", "2024"]);
    expect(stored.linked_entities?.map((link) => link.name)).toEqual(["Harbour Accounting"]);
    const entities = await serverJson<{ entities: { name: string }[] }>(server.base, "/api/entities");
    expect(entities.entities.map((known) => known.name)).toEqual(["Harbour Accounting"]);
    // Archived text is shown as text, never as markup.
    await view.getByText("<b>bold</b>", { exact: true }).first().waitFor();
    expect(await view.locator("b").count()).toBe(0);
  });

  it("copies an item's path from the item menu without changing the selection", async () => {
    await openItem("quarterly tax return");
    const heading = itemView().getByRole("heading", { level: 2 });
    const before = await heading.textContent();
    await card("poem for the sea").click({ button: "right" });
    const menu = page.getByRole("menu", { name: "Artifact actions" });
    await menu.waitFor();
    await screenshot(page, "explorer-item-menu");
    await menu.getByRole("menuitem", { name: "Copy VELM0.RA path" }).click();
    await menu.waitFor({ state: "detached" });
    const poem = (await items()).find((item) => item.title.match(/poem/i))!;
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe(poem.path);
    expect(await heading.textContent()).toBe(before);
  });

  it("comes back to its selection after leaving, and Back then leaves the page", async () => {
    await openItem("poem for the sea");
    const heading = itemView().getByRole("heading", { level: 2 });
    const title = await heading.textContent();
    const poem = (await items()).find((item) => item.title.match(/poem/i))!;
    await waitForPageSnapshot(page, "velmora.page_snapshot.v1.explorer", { selectedPath: poem.path });
    await nav("Dashboard").click();
    await page.waitForURL(`${dist.url}/`);
    await nav("Explorer").click();
    await expect.poll(() => new URL(page.url()).searchParams.get("path")).not.toBeNull();
    await page.getByText(/^Restored from /).waitFor();
    expect(await heading.textContent()).toBe(title);
    await page.goBack();
    await page.waitForURL(`${dist.url}/`);
  });

  it("shows a date-only anchor as its own day west of UTC", async () => {
    const western = await browser.newContext({
      viewport: { width: 1280, height: 820 },
      timezoneId: "America/Los_Angeles",
    });
    try {
      const westPage = await western.newPage();
      await westPage.route(/\/api\/frameworks\?(.*&)?limit=1000/, async (route) => {
        const answer = await route.fetch();
        const body = (await answer.json()) as { items: Record<string, unknown>[] };
        body.items = body.items.map((item, index) =>
          index === 0 ? { ...item, timeline_anchor_at: "2026-05-06" } : item,
        );
        await route.fulfill({ response: answer, json: body });
      });
      await westPage.goto(`${dist.url}/explorer`);
      const lane = westPage.getByRole("region", { name: "Ontology timeline" });
      await lane.getByTestId("timeline-card").first().waitFor({ timeout: 30_000 });
      const dates = await lane.getByTestId("timeline-card").allTextContents();
      expect(dates.some((text) => text.startsWith("May 6, 2026"))).toBe(true);
      expect(dates.some((text) => text.startsWith("May 5, 2026"))).toBe(false);
    } finally {
      await western.close();
    }
  });
});
