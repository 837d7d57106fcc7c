// The model-provider, Sync and Telegram cards in real Chromium against the real archive server,
// with two hosted vendors, an Ollama runtime and two edge runtimes faked on loopback ports.
import type { Browser, BrowserContext, Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { SettingsRecord } from "../ui/api";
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
import {
  authorizations,
  startFakeClaude,
  startFakeOllama,
  startFakeOpenAiShaped,
  type FakePeer,
} from "./harness/fakePeers";

let claude: FakePeer;
let openai: FakePeer;
let ollama: FakePeer;
let edgeA: FakePeer;
let edgeB: FakePeer;
let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const card = (title: string) => page.getByRole("region", { name: title, exact: true });
const settingsRecord = () => serverJson<SettingsRecord>(server.base, "/api/settings");

/** What the window shows with the card scrolled to its top. */
async function cardShot(locator: Locator, name: string) {
  await locator.evaluate((element) => element.scrollIntoView({ block: "start" }));
  await screenshot(page, name);
}

async function openSettings() {
  await page.goto(`${dist.url}/settings`);
  await card("Cloud Provider").getByRole("tab").first().waitFor({ timeout: 30_000 });
}

describe.skipIf(!hasServerBinary() && !process.env.CI)("Settings: model providers, sync and bot", () => {
  beforeAll(async () => {
    [claude, openai, ollama, edgeA, edgeB] = await Promise.all([
      startFakeClaude(["claude-sonnet-4-5", "claude-fake-discovered"]),
      startFakeOpenAiShaped(["gpt-4o-mini"]),
      startFakeOllama(["llama3.2:latest", "qwen2.5:7b"]),
      startFakeOpenAiShaped(["edge-a-model", "edge-a-small"]),
      startFakeOpenAiShaped(["edge-b-model"]),
    ]);
    server = await startServer({ env: { VELMORA_ENDPOINT_CLAUDE: claude.base, VELMORA_ENDPOINT_OPENAI: openai.base } });
    dist = await serveDist();
    browser = await launchBrowser();
  });

  // Every test starts on a fresh Settings page, with no typed key or field kept from an earlier one.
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
    await Promise.all([claude, openai, ollama, edgeA, edgeB].map((peer) => peer?.close()));
  });

  it("discovers, tests and saves a vendor's key, and binds the key to its vendor on Set active", async () => {
    const cloud = card("Cloud Provider");
    expect(await cloud.getByRole("tab").allTextContents()).toEqual(["Claude", "OpenAI", "Gemini", "Mistral"]);
    expect(await cloud.getByRole("tab", { name: "Claude" }).getAttribute("aria-selected")).toBe("true");
    const getKey = cloud.getByRole("link", { name: "Get key" });
    expect(await getKey.getAttribute("target")).toBe("_blank");
    expect(await getKey.getAttribute("rel")).toBe("noreferrer");

    const key = cloud.getByLabel("API Key");
    expect(await key.getAttribute("placeholder")).toBe("sk-...");
    await key.fill("sk-claude-test");
    await cloud.getByRole("button", { name: "Discover" }).click();
    await cloud.getByRole("option", { name: "claude-fake-discovered" }).waitFor({ state: "attached" });
    const options = await cloud.getByRole("combobox", { name: "Model" }).locator("option").allTextContents();
    expect(options).toEqual([
      "Default (claude-sonnet-4-5)",
      "claude-sonnet-4-5",
      "claude-opus-4-1",
      "claude-3-5-haiku-latest",
      "claude-fake-discovered",
    ]);
    await cloud.getByRole("combobox", { name: "Model" }).selectOption("claude-fake-discovered");
    await cloud.getByRole("button", { name: "Test connection" }).click();
    await cloud.getByLabel("Test passed").waitFor();
    const sent = claude.requests.filter((request) => request.url === "/v1/messages");
    expect(sent.at(-1)?.headers["x-api-key"]).toBe("sk-claude-test");
    expect(JSON.parse(sent.at(-1)?.body ?? "{}").model).toBe("claude-fake-discovered");

    let saved = waitForSettingsSave(page);
    await cloud.getByRole("button", { name: "Save", exact: true }).click();
    await saved;
    await expect.poll(() => key.getAttribute("placeholder")).toBe("********");
    expect(await key.inputValue()).toBe("sk-claude-test");
    expect((await settingsRecord()).ai.cloud_model).toBe("claude-fake-discovered");
    expect((await settingsRecord()).ai.cloud_api_key).toBe("***");
    await cardShot(cloud, "settings-cloud-provider");

    // A vendor without a key of its own: the stored key belonged to Claude.
    await cloud.getByRole("tab", { name: "OpenAI" }).click();
    saved = waitForSettingsSave(page);
    await cloud.getByRole("button", { name: "Set active" }).click();
    await saved;
    await cloud.getByRole("button", { name: "Active" }).waitFor();
    const record = (await settingsRecord()).ai;
    expect([record.cloud_provider, record.cloud_api_key, record.cloud_model]).toEqual([
      "openai",
      "",
      "claude-fake-discovered",
    ]);
    expect(await cloud.getByLabel("API Key").getAttribute("placeholder")).toBe("sk-...");
    await cloud.getByRole("button", { name: "Test connection" }).click();
    await cloud.getByLabel("Test failed").waitFor();
    expect(authorizations(openai)).toEqual([]);

    // Claude's own key comes back with Claude.
    await cloud.getByRole("tab", { name: "Claude" }).click();
    saved = waitForSettingsSave(page);
    await cloud.getByRole("button", { name: "Set active" }).click();
    await saved;
    await cloud.getByRole("button", { name: "Active" }).waitFor();
    expect((await settingsRecord()).ai.cloud_api_key).toBe("***");
  });

  it("saves the Ollama address, lists its models and the diagnostics on Models", async () => {
    const local = card("Local Provider (Ollama)");
    const address = local.getByRole("textbox", { name: "Ollama URL" });
    await address.fill(ollama.base);
    let saved = waitForSettingsSave(page);
    await address.press("Tab");
    await saved;
    await local.getByText(`Ollama not detected at ${ollama.base}`).first().waitFor();
    expect((await settingsRecord()).ai.local_base_url).toBe(ollama.base);

    await local.getByRole("button", { name: "Models" }).click();
    const model = local.getByRole("combobox", { name: "Model" });
    await model.waitFor();
    expect(await model.locator("option").allTextContents()).toEqual(["llama3.2", "llama3.2:latest", "qwen2.5:7b"]);
    await local.getByText(`Diagnostics: ok ${ollama.base} (2 models)`, { exact: false }).waitFor();
    saved = waitForSettingsSave(page);
    await model.selectOption("qwen2.5:7b");
    await saved;
    await expect.poll(() => model.inputValue()).toBe("qwen2.5:7b");
    expect((await settingsRecord()).ai.local_model).toBe("qwen2.5:7b");
    await cardShot(local, "settings-local-provider");
  });

  it("discovers, tests and saves an edge runtime; a new address is tested without the stored key", async () => {
    const edge = card("Edge Provider (OpenAI-compatible)");
    const base = edge.getByRole("textbox", { name: "Base URL" });
    await base.fill(`${edgeA.base}/v1`);
    const key = edge.getByLabel("API Key (optional)");
    await key.fill("edge-key-a");
    await edge.getByRole("button", { name: "Discover" }).click();
    const model = edge.getByRole("combobox", { name: "Model" });
    await model.waitFor();
    expect(await model.locator("option").allTextContents()).toEqual(["local-model", "edge-a-model", "edge-a-small"]);
    await model.selectOption("edge-a-small");
    await edge.getByRole("button", { name: "Test connection" }).click();
    await edge.getByLabel("Test passed").waitFor();
    expect(authorizations(edgeA)).toEqual(["Bearer edge-key-a", "Bearer edge-key-a"]);

    let saved = waitForSettingsSave(page);
    await edge.getByRole("button", { name: "Save edge" }).click();
    await saved;
    await expect.poll(() => key.inputValue()).toBe("");
    await expect.poll(() => key.getAttribute("placeholder")).toBe("********");
    const stored = (await settingsRecord()).ai;
    expect([stored.edge_base_url, stored.edge_model, stored.edge_api_key]).toEqual([
      `${edgeA.base}/v1`,
      "edge-a-small",
      "***",
    ]);
    await cardShot(edge, "settings-edge-provider");

    await base.fill(`${edgeB.base}/v1`);
    await edge.getByRole("button", { name: "Test connection" }).click();
    await edge.getByLabel("Test passed").waitFor();
    expect(edgeB.requests.length).toBeGreaterThan(0);
    expect(authorizations(edgeB)).toEqual([]);

    // Saved with the new address, the key stays bound to the old one and is no longer shown as stored.
    await base.fill(`${edgeB.base}/v1`);
    saved = waitForSettingsSave(page);
    await edge.getByRole("button", { name: "Save edge" }).click();
    await saved;
    await expect.poll(() => key.getAttribute("placeholder")).toBe("Usually blank for LAN runtimes");
    expect((await settingsRecord()).ai.edge_api_key).toBe("");

    saved = waitForSettingsSave(page);
    await edge.getByRole("button", { name: "Prefer edge" }).click();
    await saved;
    expect((await settingsRecord()).ai.preference).toBe("edge_first");
  });

  it("keeps the NAS address and the bot token across a reload, the token only as a placeholder", async () => {
    const sync = card("Sync (NAS / Remote)");
    const nas = sync.getByRole("textbox", { name: "NAS address" });
    await nas.fill("\\\\192.168.1.20\\share");
    let saved = waitForSettingsSave(page);
    await nas.press("Tab");
    await saved;
    const bot = card("Telegram Bot");
    const token = bot.getByLabel("Bot Token");
    expect(await token.getAttribute("placeholder")).toBe("From @BotFather");
    await token.fill("123456:fake-bot-token");
    saved = waitForSettingsSave(page);
    await token.press("Tab");
    await saved;
    const enable = bot.getByRole("switch", { name: "Enable bot" });
    saved = waitForSettingsSave(page);
    await enable.click();
    await saved;
    await expect.poll(() => enable.getAttribute("aria-checked")).toBe("true");
    const record = await settingsRecord();
    expect([record.telegram.bot_token, record.telegram.enabled]).toEqual(["***", true]);
    expect(record.sync.nas_address).toBe("\\\\192.168.1.20\\share");

    await openSettings();
    expect(await card("Sync (NAS / Remote)").getByRole("textbox", { name: "NAS address" }).inputValue()).toBe(
      "\\\\192.168.1.20\\share",
    );
    const reloaded = card("Telegram Bot").getByLabel("Bot Token");
    expect(await reloaded.inputValue()).toBe("");
    expect(await reloaded.getAttribute("placeholder")).toBe("********");
    expect(await card("Telegram Bot").getByRole("switch", { name: "Enable bot" }).getAttribute("aria-checked")).toBe(
      "true",
    );
    // The stored token survived the switch's save, which carried the mask.
    expect((await settingsRecord()).telegram.bot_token).toBe("***");
    await cardShot(card("Sync (NAS / Remote)"), "settings-sync-telegram");
  });
});
