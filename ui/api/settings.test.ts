import {
  DEFAULT_CATEGORIES,
  DEFAULT_CLASSIFICATION,
  DEFAULT_CONNECTOR,
  DEFAULT_PERFORMANCE,
  DEFAULT_THEME_PALETTE,
  DEFAULT_TYPE_FOLDERS,
  normalizeSettings,
} from "./settings";

describe("normalizeSettings", () => {
  it("puts the seven defaults first and drops repeats by exact text", () => {
    const { categories } = normalizeSettings({ categories: ["media", "legal", "legal", "Media"] });
    expect(categories).toEqual([...DEFAULT_CATEGORIES, "legal", "Media"]);
  });

  it("merges the classification maps key by key", () => {
    const { classification } = normalizeSettings({
      classification: {
        category_weights: { creative: 2, legal: 0.5 },
        keyword_rules: { legal_filing: ["deposition"] },
        review_interval_hours: null,
        custom_flag: "kept",
      },
    });
    expect(classification.category_weights).toEqual({
      ...DEFAULT_CLASSIFICATION.category_weights,
      creative: 2,
      legal: 0.5,
    });
    expect(classification.keyword_rules).toEqual({ legal_filing: ["deposition"] });
    expect(classification.form_category_defaults).toEqual(DEFAULT_CLASSIFICATION.form_category_defaults);
    expect(classification.review_interval_hours).toBeNull();
    expect(classification.custom_flag).toBe("kept");
  });

  it("keeps stored empties and wrong types, defaults absent and null, drops unknown keys", () => {
    const settings = normalizeSettings({
      frameworks_root: "",
      server_port: null,
      library: { known_contexts: [], type_folders: { image: "pictures", model: "models" }, extra: 1 },
      account: { local_display_name: "", stray: "dropped" },
      performance: { worker_count: null, graph_particle_budget: "many", extra: true },
      ai: { local_model: "", cloud_api_key: "***" },
      theme: { primary: "#ff0000" },
      unknown_top_level: 1,
    });
    expect(settings.frameworks_root).toBe("");
    expect(settings.server_port).toBe(7474);
    expect(settings.library.known_contexts).toEqual([]);
    expect(settings.library.type_folders).toEqual({ ...DEFAULT_TYPE_FOLDERS, image: "pictures", model: "models" });
    expect(settings.library).not.toHaveProperty("extra");
    expect(settings.account.local_display_name).toBe("");
    expect(settings.account).not.toHaveProperty("stray");
    expect(settings.performance).toEqual({ ...DEFAULT_PERFORMANCE, graph_particle_budget: "many" });
    expect(settings.ai.local_model).toBe("");
    expect(settings.ai.cloud_api_key).toBe("***");
    expect(settings.theme).toEqual({ ...DEFAULT_THEME_PALETTE, primary: "#ff0000" });
    expect(settings).not.toHaveProperty("unknown_top_level");
  });

  it("forces raw content sharing off and keeps the other sharing flags", () => {
    const { meaning_feedback } = normalizeSettings({
      meaning_feedback: { raw_content_feedback_allowed: true, share_significance_feedback: true, future: "x" },
    });
    expect(meaning_feedback).toEqual({
      share_anonymized_classification_corrections: false,
      share_significance_feedback: true,
      share_emotional_weight_feedback: false,
      raw_content_feedback_allowed: false,
      future: "x",
    });
  });

  it("keeps exactly the two connectors, each over the default", () => {
    const { connectors } = normalizeSettings({
      connectors: { google: { client_id: "abc" }, onedrive: { client_id: "x" } },
    });
    expect(connectors).toEqual({
      google: { ...DEFAULT_CONNECTOR, client_id: "abc" },
      dropbox: DEFAULT_CONNECTOR,
    });
  });

  it("changes neither its argument nor the shared defaults", () => {
    const stored = { categories: ["legal"], classification: { category_weights: { creative: 2 } } };
    const snapshot = structuredClone(stored);
    const settings = normalizeSettings(stored);
    settings.categories.push("more");
    settings.classification.category_weights.documents = 9;
    settings.library.type_folders.image = "changed";
    settings.connectors.google.scopes.push("scope");
    expect(stored).toEqual(snapshot);
    expect(DEFAULT_CATEGORIES).toHaveLength(7);
    expect(DEFAULT_CLASSIFICATION.category_weights.documents).toBe(1.15);
    expect(DEFAULT_TYPE_FOLDERS.image).toBe("images");
    expect(DEFAULT_CONNECTOR.scopes).toEqual([]);
  });

  it.each([null, [], "text", 3])("rejects a record that is not an object: %j", (value) => {
    expect(() => normalizeSettings(value)).toThrow(TypeError);
  });
});
