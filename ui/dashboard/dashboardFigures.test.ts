import type { FrameworkRecord } from "../api";
import {
  DAY_MS,
  ageBuckets,
  barPercent,
  countEntries,
  dashboardSalience,
  domainKey,
  formKey,
  libraryRootName,
  recentlyIndexed,
  resultStripText,
  reviewMessage,
  salientItems,
  scanMessage,
  significanceCounts,
  significanceKey,
  topCounts,
  topMedia,
} from "./dashboardFigures";

let serial = 0;
function item(fields: Partial<FrameworkRecord> = {}): FrameworkRecord {
  serial += 1;
  return { path: `/lib/item-${serial}.txt`, title: `Item ${serial}`, ...fields };
}

const pairs = (list: { key: string; count: number }[]) => list.map(({ key, count }) => `${key}:${count}`);

describe("topCounts", () => {
  it.each<[string, Partial<FrameworkRecord>[], string[]]>([
    ["trims keys and counts them together", [{ domain: " law " }, { domain: "law" }, { domain: "law\t" }], ["law:3"]],
    [
      "turns empty and blank keys into unknown, even when a later field could stand in",
      [{ domain: "" }, { domain: "   ", storage_context: "tax" }, {}, { domain: "", storage_context: "" }],
      ["unknown:4"],
    ],
    [
      "takes the storage context when the domain is absent or empty",
      [{ storage_context: "tax" }, { domain: "", storage_context: "tax" }],
      ["tax:2"],
    ],
    [
      "keeps ties in the order they were first met",
      [{ domain: "b" }, { domain: "a" }, { domain: "c" }, { domain: "a" }, { domain: "b" }, { domain: "c" }],
      ["b:2", "a:2", "c:2"],
    ],
    [
      "orders by count, largest first",
      [{ domain: "x" }, { domain: "y" }, { domain: "y" }, { domain: "z" }, { domain: "z" }, { domain: "z" }],
      ["z:3", "y:2", "x:1"],
    ],
  ])("%s", (_, fields, expected) => {
    expect(pairs(topCounts(fields.map(item), domainKey))).toEqual(expected);
  });

  it("gives only the first seven, the keys met first winning among equals", () => {
    const keys = ["k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"];
    const items = [...keys.map((domain) => item({ domain })), item({ domain: "k9" })];
    expect(pairs(topCounts(items, domainKey))).toEqual(["k9:2", "k1:1", "k2:1", "k3:1", "k4:1", "k5:1", "k6:1"]);
  });

  it("reads the document form, else the MIME type, and the meaning's state before the item's", () => {
    const items = [
      item({ document_form: "memo", mime_type: "text/plain" }),
      item({ mime_type: "text/plain" }),
      item({ document_form: "" }),
    ];
    expect(pairs(topCounts(items, formKey))).toEqual(["memo:1", "text/plain:1", "unknown:1"]);
    const states = [
      item({ meaning: { significance_state: "lifetime" }, significance_state: "temporary" }),
      item({ meaning: { significance_state: "" }, significance_state: "temporary" }),
      item({ meaning: null }),
    ];
    expect(pairs(topCounts(states, significanceKey))).toEqual(["lifetime:1", "temporary:1", "unknown:1"]);
  });

  it("does not fail on fields of the wrong type", () => {
    const odd = item({ domain: 42 as unknown as string, storage_context: ["x"] as unknown as string });
    expect(pairs(topCounts([odd], domainKey))).toEqual(["unknown:1"]);
  });
});

describe("ageBuckets", () => {
  const now = Date.UTC(2026, 4, 20, 12, 0, 0);
  const at = (ms: number) => item({ timeline_anchor_at: new Date(ms).toISOString() });
  const bucketOf = (anchorItem: FrameworkRecord) =>
    ageBuckets([anchorItem], now).find((bucket) => bucket.count === 1)?.label;

  it.each<[string, FrameworkRecord, string]>([
    ["exactly 7 days", at(now - 7 * DAY_MS), "7 days"],
    ["1 ms past 7 days", at(now - 7 * DAY_MS - 1), "30 days"],
    ["exactly 30 days", at(now - 30 * DAY_MS), "30 days"],
    ["1 ms past 30 days", at(now - 30 * DAY_MS - 1), "90 days"],
    ["exactly 90 days", at(now - 90 * DAY_MS), "90 days"],
    ["1 ms past 90 days", at(now - 90 * DAY_MS - 1), "Older"],
    ["now", at(now), "7 days"],
    ["a year ahead", at(now + 365 * DAY_MS), "7 days"],
    ["no date field", item(), "Unknown"],
    ["no parseable date", item({ timeline_anchor_at: "soon", imported_at: "" }), "Unknown"],
    [
      "a later field standing in",
      item({ timeline_anchor_at: "soon", created_at: new Date(now - 100 * DAY_MS).toISOString() }),
      "Older",
    ],
  ])("%s", (_, anchorItem, label) => {
    expect(bucketOf(anchorItem)).toBe(label);
  });

  it("gives all five buckets in order, empty ones included", () => {
    const buckets = ageBuckets([at(now), at(now - DAY_MS), item()], now);
    expect(buckets).toEqual([
      { label: "7 days", count: 2 },
      { label: "30 days", count: 0 },
      { label: "90 days", count: 0 },
      { label: "Older", count: 0 },
      { label: "Unknown", count: 1 },
    ]);
  });
});

describe("significanceCounts", () => {
  it.each<[string, { key: string; count: number }[], string[]]>([
    ["keeps unknown at 0 when no item has it", [{ key: "durable", count: 2 }], ["durable:2", "unknown:0"]],
    [
      "orders the four states its own way and drops zero counts",
      [
        { key: "unknown", count: 5 },
        { key: "temporary", count: 3 },
        { key: "lifetime", count: 1 },
      ],
      ["lifetime:1", "temporary:3", "unknown:5"],
    ],
    [
      "leaves out keys outside the four",
      [
        { key: "canon", count: 9 },
        { key: "Lifetime", count: 4 },
        { key: "durable", count: 1 },
      ],
      ["durable:1", "unknown:0"],
    ],
    ["gives unknown alone for no pairs", [], ["unknown:0"]],
  ])("%s", (_, input, expected) => {
    expect(significanceCounts(input).map(({ label, count }) => `${label}:${count}`)).toEqual(expected);
  });
});

describe("dashboardSalience", () => {
  it.each<[string, Partial<FrameworkRecord>, number]>([
    ["an unconfirmed lifetime item with score 0.9", { significance_state: "lifetime", significance_score: 0.9 }, 5.9],
    [
      "a confirmed durable item with score 0.5",
      { meaning: { significance_state: "durable", user_confirmed: true }, significance_score: 0.5 },
      5.5,
    ],
    ["temporary without a score", { significance_state: "temporary" }, 1],
    ["an unknown state", { significance_state: "canon", significance_score: 0.25 }, 0.25],
    [
      "the meaning's state over the item's",
      { meaning: { significance_state: "temporary" }, significance_state: "lifetime" },
      1,
    ],
    ["nothing at all", {}, 0],
    ["a score that is no number", { significance_score: "7" as unknown as number }, 0],
  ])("%s", (_, fields, expected) => {
    expect(dashboardSalience(item(fields))).toBeCloseTo(expected, 10);
  });

  it("ranks 5.9 above 5.5 and keeps the list's order among equals; the first five", () => {
    const confirmedDurable = item({
      meaning: { significance_state: "durable", user_confirmed: true },
      significance_score: 0.5,
    });
    const lifetime = item({ significance_state: "lifetime", significance_score: 0.9 });
    const plain = [item(), item(), item(), item()];
    const ranked = salientItems([confirmedDurable, plain[0], lifetime, plain[1], plain[2], plain[3]]);
    expect(ranked).toEqual([lifetime, confirmedDurable, plain[0], plain[1], plain[2]]);
  });
});

describe("recentlyIndexed", () => {
  it("puts the latest first, keeps the list's order for equal anchors, unanchored last; the first six", () => {
    const day = (d: number) => `2026-05-${String(d).padStart(2, "0")}T10:00:00Z`;
    const none = item();
    const sameA = item({ imported_at: day(3) });
    const sameB = item({ created_at: day(3) });
    const latest = item({ timeline_anchor_at: day(9) });
    const older = [1, 2].map((d) => item({ imported_at: day(d) }));
    const oldest = item({ imported_at: "2025-01-01" });
    const list = [none, sameA, older[0], latest, sameB, older[1], oldest];
    expect(recentlyIndexed(list)).toEqual([latest, sameA, sameB, older[1], older[0], oldest]);
    expect(recentlyIndexed([none, latest])).toEqual([latest, none]);
  });
});

describe("status figures", () => {
  it.each<[string, Record<string, unknown> | null | undefined, string | null]>([
    ["the largest count", { document: 2, image: 5, audio: 1 }, "image:5"],
    ["the first listed among equal counts", { video: 3, image: 3, document: 1 }, "video:3"],
    ["none for an empty map", {}, null],
    ["none without a map", undefined, null],
  ])("top media: %s", (_, counts, expected) => {
    const top = topMedia(counts);
    expect(top ? `${top.key}:${top.count}` : null).toBe(expected);
  });

  it("orders a count map largest first, keeping the map's order among equals", () => {
    expect(pairs(countEntries({ media: 1, documents: 4, projects: 1, "my own": 4 }))).toEqual([
      "documents:4",
      "my own:4",
      "media:1",
      "projects:1",
    ]);
  });

  it.each<[string | null | undefined, string]>([
    ["/home/ana/Velmora Library", "Velmora Library"],
    ["/home/ana/Velmora Library/", "Velmora Library"],
    ["C:\\Users\\ana\\Archive\\", "Archive"],
    ["C:\\Users\\ana/mixed\\Folder", "Folder"],
    ["library", "library"],
    ["/", "-"],
    ["", "-"],
    [undefined, "-"],
    [null, "-"],
  ])("library root %j names %j", (root, name) => {
    expect(libraryRootName(root)).toBe(name);
  });

  it.each<[number, number, number, number]>([
    [3, 6, 0, 50],
    [9, 6, 0, 100],
    [0, 10, 3, 3],
    [1, 100, 4, 4],
    [5, 0, 4, 4],
  ])("bar %d of %d with floor %d is %d %%", (count, whole, floor, percent) => {
    expect(barPercent(count, whole, floor)).toBe(percent);
  });
});

describe("result messages", () => {
  it.each([
    [
      { reviewed: 12, changed: 3, meaning_changed: 2 },
      "Ontology reviewed 12 item(s); updated 3; inferred meaning on 2.",
    ],
    [{ reviewed: 4, changed: 0 }, "Ontology reviewed 4 item(s); updated 0; inferred meaning on 0."],
    [
      { reviewed: 4, changed: 1, meaning_changed: null },
      "Ontology reviewed 4 item(s); updated 1; inferred meaning on 0.",
    ],
  ])("review %j", (result, text) => {
    expect(reviewMessage(result)).toBe(text);
  });

  it.each([
    [0, "Duplicate scan found no matching content hashes."],
    [3, "Duplicate scan found 3 duplicate group(s). Intake will ask before creating another matching working copy."],
  ])("scan with %d groups", (count, text) => {
    expect(scanMessage({ duplicate_count: count })).toBe(text);
  });

  it.each<[string | null, string | null, string]>([
    ["R.", "S.", "R. S."],
    ["R.", null, "R."],
    [null, "S.", "S."],
    [null, null, ""],
  ])("strip of %j and %j", (review, scan, text) => {
    expect(resultStripText(review, scan)).toBe(text);
  });
});
