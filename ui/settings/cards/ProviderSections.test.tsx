import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import * as api from "../../api";
import { answerAsEmptyServer, flush, renderSettingsPage, savedBodies, stub } from "../settingsTestKit";

vi.mock("../../api", async (original) => {
  const { STUBBED_ENDPOINTS } = await import("../stubbedEndpoints");
  const names = [...STUBBED_ENDPOINTS, "listProviderModels", "testProvider"];
  return {
    ...(await original<typeof import("../../api")>()),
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

describe("Cloud Provider tabs", () => {
  it("gives no tab to an id outside the four, and no panel until a tab is picked when Claude is missing", async () => {
    stub("listProviders").mockResolvedValue([
      { id: "local-llm", label: "Local LLM", models: [] },
      { id: "openai", label: "OpenAI", default_model: "gpt-4o-mini", models: [] },
      { id: "mistral", label: "Mistral AI", models: [] },
    ]);
    await renderSettingsPage();
    const cloud = card("Cloud Provider");
    expect(cloud.getAllByRole("tab").map((tab) => tab.textContent)).toEqual(["OpenAI", "Mistral"]);
    expect(cloud.queryByRole("tabpanel")).toBeNull();
    await userEvent.click(cloud.getByRole("tab", { name: "OpenAI" }));
    expect(cloud.getByRole("tabpanel", { name: "OpenAI" })).toBeInTheDocument();
    expect(cloud.getByRole("button", { name: "Set active" })).toBeInTheDocument();
  });

  it("offers discovered models beside the discovery's error, and shows a refused test's text", async () => {
    vi.mocked(api.listProviderModels).mockResolvedValue({ models: ["claude-found"], error: "partial listing" });
    vi.mocked(api.testProvider).mockRejectedValue(new Error("400: Unknown provider"));
    await renderSettingsPage();
    const cloud = card("Cloud Provider");
    await userEvent.click(cloud.getByRole("button", { name: "Discover" }));
    await flush();
    expect(cloud.getByRole("option", { name: "claude-found" })).toBeInTheDocument();
    expect(cloud.getByText("partial listing")).toBeInTheDocument();
    await userEvent.click(cloud.getByRole("button", { name: "Test connection" }));
    await flush();
    expect(cloud.getByText("400: Unknown provider")).toBeInTheDocument();
    expect(cloud.getByLabelText("Test failed")).toBeInTheDocument();
  });
});
