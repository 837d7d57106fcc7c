import { fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import * as api from "../api";
import { answerAsEmptyServer, flush, renderSettingsPage, savedBodies, stub } from "./settingsTestKit";

vi.mock("../api", async (original) => {
  const { STUBBED_ENDPOINTS } = await import("./stubbedEndpoints");
  const names = [...STUBBED_ENDPOINTS, "listProviderModels", "testProvider"];
  return {
    ...(await original<typeof import("../api")>()),
    ...Object.fromEntries(names.map((name) => [name, vi.fn()])),
  };
});

const card = (title: string) => within(screen.getByRole("region", { name: title }));

const STORED = {
  telegram: { bot_token: "***", enabled: false },
  sync: { nas_address: "\\\\10.0.0.2\\share", sync_path: "/volume1/velmora", vpn_profile: "" },
  ai: { cloud_provider: "claude", cloud_api_key: "***", cloud_model: "", edge_api_key: "***" },
};

beforeEach(() => {
  answerAsEmptyServer({ stored: STORED });
  vi.mocked(api.testProvider).mockReset().mockResolvedValue({ ok: true });
  vi.mocked(api.listProviderModels).mockReset().mockResolvedValue({ models: [] });
  stub("listProviders").mockResolvedValue([
    {
      id: "claude",
      label: "Claude (Anthropic)",
      default_model: "claude-sonnet-4-5",
      models: [],
      key_url: "ftp://keys",
    },
  ]);
});

describe("Telegram Bot", () => {
  it("saves nothing when the empty token field loses focus, and says a token is stored", async () => {
    await renderSettingsPage();
    const token = card("Telegram Bot").getByLabelText("Bot Token");
    expect(token).toHaveValue("");
    expect(token).toHaveAttribute("placeholder", "********");
    fireEvent.focus(token);
    fireEvent.blur(token);
    await flush();
    expect(savedBodies()).toEqual([]);
  });

  it("saves a typed token exactly as typed with the switch as read, and the switch with the token as read", async () => {
    await renderSettingsPage();
    const token = card("Telegram Bot").getByLabelText("Bot Token");
    await userEvent.type(token, " 123:abc ");
    await userEvent.tab();
    await flush();
    await userEvent.click(card("Telegram Bot").getByRole("switch", { name: "Enable bot" }));
    await flush();
    expect(savedBodies()).toEqual([
      { telegram: { bot_token: " 123:abc ", enabled: false } },
      // The saved token came back from this fake as typed; a real server sends its mask.
      { telegram: { bot_token: " 123:abc ", enabled: true } },
    ]);
    expect(token).toHaveValue(" 123:abc ");
  });
});

describe("Sync (NAS / Remote)", () => {
  it("saves each field on blur, emptied ones too, with sync_path as read", async () => {
    await renderSettingsPage();
    const nas = card("Sync (NAS / Remote)").getByRole("textbox", { name: "NAS address" });
    expect(nas).toHaveValue("\\\\10.0.0.2\\share");
    await userEvent.clear(nas);
    fireEvent.blur(nas);
    await flush();
    const vpn = card("Sync (NAS / Remote)").getByRole("textbox", { name: "VPN profile (optional)" });
    fireEvent.focus(vpn);
    fireEvent.blur(vpn);
    await flush();
    expect(savedBodies()).toEqual([
      { sync: { nas_address: "", sync_path: "/volume1/velmora", vpn_profile: "" } },
      { sync: { nas_address: "", sync_path: "/volume1/velmora", vpn_profile: "" } },
    ]);
  });
});

describe("Cloud Provider", () => {
  it("shows Get key without a link for an address that is no web address", async () => {
    await renderSettingsPage();
    const getKey = card("Cloud Provider").getByText("Get key");
    expect(getKey.closest("a")).toBeNull();
  });

  it("sends the stored key back as read on Save, and clears it after a typed key is erased", async () => {
    await renderSettingsPage();
    const cloud = card("Cloud Provider");
    await userEvent.click(cloud.getByRole("button", { name: "Save" }));
    await flush();
    expect(savedBodies()[0]).toEqual({
      ai: expect.objectContaining({ cloud_provider: "claude", cloud_api_key: "***" }),
    });

    const key = cloud.getByLabelText("API Key");
    await userEvent.type(key, "sk-new");
    await userEvent.clear(key);
    await userEvent.click(cloud.getByRole("button", { name: "Test connection" }));
    await flush();
    expect(api.testProvider).toHaveBeenLastCalledWith({ provider: "claude" });
    await userEvent.click(cloud.getByRole("button", { name: "Save" }));
    await flush();
    expect(savedBodies()[1].ai).toMatchObject({ cloud_provider: "claude", cloud_api_key: "" });
    expect(savedBodies().every((body) => Object.keys(body).length === 1)).toBe(true);
  });
});

describe("Edge Provider", () => {
  it("clears the typed key after Save edge, and leaves a blank key out", async () => {
    await renderSettingsPage();
    const edge = card("Edge Provider (OpenAI-compatible)");
    const key = edge.getByLabelText("API Key (optional)");
    expect(key).toHaveAttribute("placeholder", "********");
    await userEvent.type(key, "   ");
    await userEvent.click(edge.getByRole("button", { name: "Save edge" }));
    await flush();
    expect(savedBodies()[0].ai).toMatchObject({ edge_api_key: "***", edge_provider: "openai_compatible" });
    expect(key).toHaveValue("");
  });
});
