import { DEFAULT_CATEGORIES, normalizeSettings, type FrameworkRecord, type SettingsRecord } from "../api";
import {
  addDimension,
  categoryCounts,
  categoryList,
  collapsedRailLabel,
  contextChipText,
  contextCounts,
  offeredContexts,
  reviewNote,
} from "./dimensions";

const settingsWith = (patch: Partial<SettingsRecord> & { known_contexts?: string[] } = {}): SettingsRecord => {
  const { known_contexts, ...rest } = patch;
  const base = normalizeSettings({});
  return { ...base, ...rest, library: { ...base.library, known_contexts: known_contexts ?? [] } };
};
const item = (category: string | undefined, extra: Partial<FrameworkRecord> = {}): FrameworkRecord => ({
  path: `/a/${Math.random()}`,
  title: "t",
  category,
  ...extra,
});

describe("category list and counts", () => {
  const ledger = [item("documents"), item("letters"), item("Documents"), item(""), item(undefined), item("letters")];

  it("lists all, the categories in effect, then those only ledger items carry", () => {
    expect(categoryList(null, ledger)).toEqual(["all", ...DEFAULT_CATEGORIES, "letters", "Documents"]);
    expect(categoryList(settingsWith({ categories: ["tax", "documents"] }), ledger)).toEqual([
      "all",
      "tax",
      "documents",
      "letters",
      "Documents",
    ]);
    expect(categoryList(settingsWith({ categories: [] }), [])).toEqual(["all", ...DEFAULT_CATEGORIES]);
  });

  it("counts exact categories", () => {
    const counts = categoryCounts(ledger);
    expect(counts.get("documents")).toBe(1);
    expect(counts.get("Documents")).toBe(1);
    expect(counts.get("letters")).toBe(2);
  });

  it("offers the first eight known contexts and counts them by the local rule", () => {
    const contexts = Array.from({ length: 9 }, (_, i) => `context-${i}`);
    expect(offeredContexts(settingsWith({ known_contexts: contexts }))).toEqual(contexts.slice(0, 8));
    expect(offeredContexts(null)).toEqual([]);
    const counts = contextCounts(
      [item("x", { tags: ["Client Work"] }), item("x", { storage_context: "client-work" }), item("x")],
      ["client-work", "tax"],
    );
    expect([...counts]).toEqual([
      ["client-work", 2],
      ["tax", 0],
    ]);
  });

  it("labels chips and the collapsed rail", () => {
    expect(contextChipText("Client-Work", 3)).toBe("client work (3)");
    expect(collapsedRailLabel({ kind: "all", value: "all" })).toBe("All");
    expect(collapsedRailLabel({ kind: "category", value: "client-work" })).toBe("client work");
  });
});

describe("addDimension", () => {
  const loaded = settingsWith({ categories: [], known_contexts: ["tax"] });

  it.each<[string, SettingsRecord | null, "category" | "context", string, string]>([
    ["settings not loaded", null, "category", "x", "Settings are still loading."],
    ["a name that slugs to nothing", loaded, "category", "!!!", "Name the new dimension first."],
    ["a default category", loaded, "category", "Documents", "That category already exists."],
    ["a stored context", loaded, "context", " TAX ", "That context already exists."],
  ])("refuses %s", (_name, settings, kind, name, message) => {
    expect(addDimension(settings, kind, name)).toEqual({ ok: false, message });
  });

  it("appends a category to the list in effect and sends only that key", () => {
    const added = addDimension(loaded, "category", "Client Work");
    expect(added.ok && added.patch).toEqual({ categories: [...DEFAULT_CATEGORIES, "client-work"] });
    expect(added.ok && added.settings.categories).toEqual([...DEFAULT_CATEGORIES, "client-work"]);
    expect(added.ok && added.filter).toEqual({ kind: "category", value: "client-work" });
    expect(loaded.categories).toEqual([]);
  });

  it("sends the whole library group with the context appended", () => {
    const added = addDimension(loaded, "context", "Harbour Survey");
    expect(added.ok && added.patch).toEqual({
      library: { ...loaded.library, known_contexts: ["tax", "harbour-survey"] },
    });
    expect(loaded.library.known_contexts).toEqual(["tax"]);
  });

  it("words the refresh note", () => {
    expect(reviewNote({ reviewed: 42, changed: 7, meaning_changed: 3 })).toBe(
      "Reviewed 42 item(s); updated 7; inferred meaning on 3.",
    );
    expect(reviewNote({ reviewed: 1, changed: 0 })).toBe("Reviewed 1 item(s); updated 0; inferred meaning on 0.");
  });
});
