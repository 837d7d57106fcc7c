import { ALL_SECTIONS_OPEN, EMPTY_METADATA_DRAFT, INITIAL_ENTITY_DRAFT } from "./corrections";
import {
  EXPLORER_DRAFT_TTL_MS,
  buildExplorerSnapshot,
  restoreExplorerSnapshot,
  type ExplorerSnapshotInput,
} from "./explorerSnapshot";
import { DEFAULT_MEANING } from "./ranking";

const NOW = 1_800_000_000_000;
const drafts = {
  metadataDraft: { ...EMPTY_METADATA_DRAFT, tags: "typed" },
  meaningDraft: { ...DEFAULT_MEANING, user_notes: "why" },
  entityDraft: { ...INITIAL_ENTITY_DRAFT, name: "Harbour" },
};
const input = (patch: Partial<ExplorerSnapshotInput> = {}): ExplorerSnapshotInput => ({
  activeFilter: { kind: "category", value: "letters" },
  selectedPath: "/lib/a.txt",
  addressPath: null,
  dimensionsCollapsed: true,
  scrollTop: 40,
  detailScrollTop: 120,
  sectionOpen: { ...ALL_SECTIONS_OPEN, meaning: false },
  ...drafts,
  now: NOW,
  ...patch,
});

describe("snapshot payload", () => {
  it("holds the drafts only with a selection, under the selected path", () => {
    expect(buildExplorerSnapshot(input())).toEqual({
      activeFilter: { kind: "category", value: "letters" },
      selectedPath: "/lib/a.txt",
      dimensionsCollapsed: true,
      scrollTop: 40,
      detailScrollTop: 120,
      sectionOpen: { classification: true, meaning: false, entity: true },
      draft: { artifactPath: "/lib/a.txt", savedAt: NOW, ...drafts },
    });
    const none = buildExplorerSnapshot(input({ selectedPath: null }));
    expect(none).not.toHaveProperty("selectedPath");
    expect(none).not.toHaveProperty("draft");
    expect(buildExplorerSnapshot(input({ selectedPath: null, addressPath: "/lib/b.txt" })).selectedPath).toBe(
      "/lib/b.txt",
    );
  });
});

describe("snapshot restore", () => {
  const saved = (age: number, patch: Partial<ExplorerSnapshotInput> = {}) =>
    buildExplorerSnapshot(input({ now: NOW - age, ...patch }));

  it.each<[string, number, string | null, { address: string | null; selected: string | null; drafts: boolean }]>([
    ["fresh drafts, empty address", 60_000, null, { address: "/lib/a.txt", selected: "/lib/a.txt", drafts: true }],
    [
      "drafts just under five minutes",
      EXPLORER_DRAFT_TTL_MS - 1,
      null,
      { address: "/lib/a.txt", selected: "/lib/a.txt", drafts: true },
    ],
    [
      "drafts of five minutes",
      EXPLORER_DRAFT_TTL_MS,
      null,
      { address: "/lib/a.txt", selected: "/lib/a.txt", drafts: false },
    ],
    ["the address names the same item", 60_000, "/lib/a.txt", { address: null, selected: "/lib/a.txt", drafts: true }],
    ["the address wins", 60_000, "/lib/other.txt", { address: null, selected: null, drafts: false }],
  ])("%s", (_name, age, addressPath, expected) => {
    const restored = restoreExplorerSnapshot(saved(age), addressPath, NOW);
    expect(restored.addressPath).toBe(expected.address);
    expect(restored.selectedPath).toBe(expected.selected);
    expect(restored.drafts).toEqual(expected.drafts ? drafts : null);
    expect(restored.activeFilter).toEqual({ kind: "category", value: "letters" });
    expect(restored.dimensionsCollapsed).toBe(true);
    expect(restored.sectionOpen).toEqual({ classification: true, meaning: false, entity: true });
    expect([restored.scrollTop, restored.detailScrollTop]).toEqual([40, 120]);
  });

  it("ignores drafts saved for another path and payloads of the wrong shape", () => {
    const payload = saved(1000);
    payload.draft!.artifactPath = "/lib/b.txt";
    expect(restoreExplorerSnapshot(payload, null, NOW).drafts).toBeNull();
    expect(
      restoreExplorerSnapshot({ ...saved(1000), draft: { ...saved(1000).draft, entityDraft: { name: 3 } } }, null, NOW)
        .drafts,
    ).toBeNull();
    const junk = restoreExplorerSnapshot(
      { activeFilter: { kind: "folder", value: 1 }, sectionOpen: { meaning: "no" }, scrollTop: "9" },
      null,
      NOW,
    );
    expect(junk).toMatchObject({
      activeFilter: { kind: "all", value: "all" },
      sectionOpen: {},
      scrollTop: 0,
      dimensionsCollapsed: false,
      addressPath: null,
      drafts: null,
    });
    expect(restoreExplorerSnapshot(null, null, NOW).activeFilter).toEqual({ kind: "all", value: "all" });
  });
});
