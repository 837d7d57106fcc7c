import { normalizeSettings, type AiSettings, type ProviderInfo } from "../../api";
import {
  cloudKeyPlaceholder,
  cloudModelOptions,
  cloudSaveChange,
  cloudTestBody,
  edgeDiscoveryBody,
  edgeKeyPlaceholder,
  edgeModelOptions,
  edgeSaveChange,
  edgeTestBody,
  keyForProvider,
  modelForProvider,
  tabLabel,
  visibleCloudProviders,
  type EdgeForm,
} from "./providerRules";

const ai = (change: Partial<AiSettings> = {}): AiSettings => ({ ...normalizeSettings({}).ai, ...change });

const CLAUDE: ProviderInfo = {
  id: "claude",
  label: "Claude (Anthropic)",
  default_model: "claude-sonnet-4-5",
  models: ["claude-sonnet-4-5", "claude-opus-4-1"],
  key_url: "https://console.example/keys",
};

describe("the vendor tabs", () => {
  it("keeps the four shown vendors in the server's order and names each tab by the first word", () => {
    const list: ProviderInfo[] = [
      { id: "mistral", label: "Mistral AI", models: [] },
      { id: "edge", label: "Edge runtime", models: [] },
      CLAUDE,
      { id: "openai", label: "OpenAI", models: [] },
    ];
    const shown = visibleCloudProviders(list);
    expect(shown.map((p) => p.id)).toEqual(["mistral", "claude", "openai"]);
    expect(shown.map((p) => tabLabel(p.label))).toEqual(["Mistral", "Claude", "OpenAI"]);
  });
});

describe("keyForProvider and modelForProvider", () => {
  const stored = ai({ cloud_provider: "claude", cloud_api_key: "sk-stored", cloud_model: "claude-opus-4-1" });
  const masked = ai({ cloud_provider: "claude", cloud_api_key: "***", cloud_model: "" });

  it.each<[string, string, Record<string, string>, AiSettings, string]>([
    ["typed for the vendor", "openai", { openai: "sk-typed" }, stored, "sk-typed"],
    ["typed, then emptied: no stored key is used", "claude", { claude: "" }, stored, ""],
    ["nothing typed, the active vendor", "claude", {}, stored, "sk-stored"],
    ["nothing typed, the active vendor's masked key", "claude", {}, masked, ""],
    ["nothing typed, another vendor", "openai", {}, stored, ""],
  ])("key: %s", (_case, id, typed, settings, key) => {
    expect(keyForProvider(id, typed, settings)).toBe(key);
  });

  it.each<[string, string, Record<string, string>, string]>([
    ["picked for the vendor", "openai", { openai: "gpt-4o" }, "gpt-4o"],
    ["the default entry picked", "claude", { claude: "" }, ""],
    ["nothing picked, the active vendor", "claude", {}, "claude-opus-4-1"],
    ["nothing picked, another vendor", "gemini", {}, ""],
  ])("model: %s", (_case, id, picked, model) => {
    expect(modelForProvider(id, picked, stored)).toBe(model);
  });

  it.each<[string, string, string, object]>([
    ["key and model", "sk-1", "m", { provider: "claude", api_key: "sk-1", model: "m" }],
    ["neither", "", "", { provider: "claude" }],
  ])("a test with %s carries only what is there", (_case, key, model, body) => {
    expect(cloudTestBody("claude", key, model)).toStrictEqual(body);
  });
});

describe("cloudModelOptions", () => {
  it("lists the default entry, then every name once, in order", () => {
    const settings = ai({ cloud_provider: "claude", cloud_model: "claude-custom" });
    const options = cloudModelOptions(CLAUDE, ["claude-opus-4-1", "claude-new", ""], settings, "claude-picked");
    expect(options.map((o) => [o.value, o.label])).toEqual([
      ["", "Default (claude-sonnet-4-5)"],
      ["claude-sonnet-4-5", "claude-sonnet-4-5"],
      ["claude-opus-4-1", "claude-opus-4-1"],
      ["claude-new", "claude-new"],
      ["claude-custom", "claude-custom"],
      ["claude-picked", "claude-picked"],
    ]);
  });

  it("leaves another vendor's stored model out", () => {
    const settings = ai({ cloud_provider: "openai", cloud_model: "gpt-4o" });
    expect(cloudModelOptions(CLAUDE, [], settings, undefined).map((o) => o.value)).not.toContain("gpt-4o");
  });
});

describe("key placeholders", () => {
  it.each<[string, Partial<AiSettings>, string]>([
    ["the active vendor with a stored key", { cloud_provider: "claude", cloud_api_key: "***" }, "********"],
    ["the active vendor without one", { cloud_provider: "claude", cloud_api_key: "" }, "sk-..."],
    ["another vendor while the active one has a key", { cloud_provider: "openai", cloud_api_key: "***" }, "sk-..."],
  ])("cloud: %s", (_case, change, placeholder) => {
    expect(cloudKeyPlaceholder("claude", ai(change))).toBe(placeholder);
  });

  it.each<[string, string]>([
    ["***", "********"],
    ["", "Usually blank for LAN runtimes"],
  ])("edge key %j shows %j", (key, placeholder) => {
    expect(edgeKeyPlaceholder(ai({ edge_api_key: key }))).toBe(placeholder);
  });
});

describe("edge requests", () => {
  const stored = ai({ edge_base_url: "http://10.0.0.5:1234/v1", edge_model: "qwen", edge_api_key: "***" });
  const form = (change: Partial<EdgeForm> = {}): EdgeForm => ({ baseUrl: "", model: "", apiKey: "", ...change });

  it.each<[string, EdgeForm, AiSettings, object]>([
    [
      "the typed fields",
      form({ baseUrl: "http://10.0.0.9:8000/v1", model: "llama", apiKey: " k " }),
      stored,
      { edge_base_url: "http://10.0.0.9:8000/v1", edge_model: "llama", edge_api_key: " k " },
    ],
    [
      "the stored ones for empty fields; a masked key stays out",
      form(),
      stored,
      { edge_base_url: "http://10.0.0.5:1234/v1", edge_model: "qwen" },
    ],
    [
      "a stored key that is no mask",
      form(),
      ai({ ...stored, edge_api_key: "sk-edge" }),
      { edge_base_url: "http://10.0.0.5:1234/v1", edge_api_key: "sk-edge" },
    ],
  ])("a test carries %s", (_case, edgeForm, settings, expected) => {
    const body = edgeTestBody(edgeForm, settings);
    expect(body).toMatchObject({ provider: "edge", edge_provider: "openai_compatible", ...expected });
    if (!("edge_api_key" in expected)) expect(body).not.toHaveProperty("edge_api_key");
    const discovery = edgeDiscoveryBody(edgeForm, settings);
    expect(discovery).not.toHaveProperty("edge_model");
    expect(discovery).toMatchObject({
      provider: "edge",
      edge_base_url: (body as { edge_base_url: string }).edge_base_url,
    });
  });

  it.each<[string, EdgeForm, object]>([
    [
      "a trimmed key",
      form({ baseUrl: "http://b/v1", model: "m", apiKey: "  sk-1 " }),
      { edge_provider: "openai_compatible", edge_base_url: "http://b/v1", edge_model: "m", edge_api_key: "sk-1" },
    ],
    [
      "no key for blanks, and empty fields as they stand",
      form({ apiKey: "   " }),
      { edge_provider: "openai_compatible", edge_base_url: "", edge_model: "" },
    ],
  ])("Save edge sends %s", (_case, edgeForm, change) => {
    expect(edgeSaveChange(edgeForm)).toStrictEqual(change);
  });

  it("offers the form's model, the stored one and the discovered ones, each once", () => {
    expect(edgeModelOptions(form({ model: "llama" }), stored, ["qwen", "llama", "phi", ""])).toEqual([
      "llama",
      "qwen",
      "phi",
    ]);
  });
});

describe("cloudSaveChange", () => {
  it.each<[string, Record<string, string>, Record<string, string>, object]>([
    ["nothing typed or picked: only the vendor", {}, {}, { cloud_provider: "openai" }],
    [
      "an emptied key clears it, the default entry too",
      { openai: "" },
      { openai: "" },
      { cloud_provider: "openai", cloud_api_key: "", cloud_model: "" },
    ],
    ["another vendor's entries stay out", { claude: "sk-c" }, { claude: "m" }, { cloud_provider: "openai" }],
  ])("%s", (_case, keys, models, change) => {
    expect(cloudSaveChange("openai", keys, models)).toStrictEqual(change);
  });
});
