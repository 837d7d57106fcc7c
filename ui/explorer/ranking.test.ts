import type { FrameworkRecord } from "../api";
import {
  DEFAULT_MEANING,
  compareArtifacts,
  contextMatches,
  dateProximityBonus,
  dimensionLabel,
  dimensionSlug,
  formatAnchorDate,
  itemAnchorDate,
  meaningOf,
  orderArtifacts,
  salienceScore,
  significanceWeight,
  stackOrder,
  textDate,
  timelineOrder,
} from "./ranking";

const item = (fields: Partial<FrameworkRecord> = {}): FrameworkRecord => ({
  path: `/a/${fields.title ?? "x"}`,
  title: "x",
  ...fields,
});
const titles = (items: FrameworkRecord[]) => items.map((entry) => entry.title);

/** An unanchored item with no labels or dates, whose salience is exactly `score` (weight 2 + confidence). */
const scored = (title: string, score: number) => item({ title, significance_confidence: score - 2 });

describe("dimensionSlug", () => {
  it.each([
    ["  Client Work!!  ", "client-work"],
    ["Café Notes", "caf-notes"],
    ["Q3_Reports/2024", "q3-reports-2024"],
    ["---", ""],
    ["", ""],
    ["Tax  Return -- 2024", "tax-return-2024"],
  ])("%j → %j", (input, slug) => {
    expect(dimensionSlug(input)).toBe(slug);
  });

  it("labels a slug with spaces", () => {
    expect(dimensionLabel("client-work-2024")).toBe("client work 2024");
  });
});

describe("contextMatches", () => {
  it.each<[string, Partial<FrameworkRecord>, string, boolean]>([
    ["equal slugs of a tag", { tags: ["Client Work"] }, "client-work", true],
    ["equal slugs of the storage folder", { storage_folder: "Client_Work" }, "client work", true],
    ["2 of 3 words is under the share", { tags: ["tax"], key_concepts: ["2024"] }, "tax-return-2024", false],
    ["3 of 3 words from several values", { tags: ["tax", "return"], contexts: ["fy 2024"] }, "tax-return-2024", true],
    ["4 of 5 words", { tags: ["alpha beta", "gamma"], document_form: "delta" }, "alpha-beta-gamma-delta-omega", true],
    ["3 of 5 words", { tags: ["alpha beta", "gamma"] }, "alpha-beta-gamma-delta-omega", false],
    ["a generic word needs every word", { tags: ["legal", "record"] }, "legal-records", false],
    ["a generic word with every word present", { tags: ["legal", "records"] }, "legal-records", true],
    [
      "a generic word, 4 of 5 is not enough",
      { tags: ["alpha beta", "gamma files"] },
      "alpha-beta-gamma-files-omega",
      false,
    ],
    ["a context that slugs to nothing", { tags: [""] }, "!!!", false],
    ["absent values count as empty", {}, "client-work", false],
  ])("%s", (_name, fields, context, expected) => {
    expect(contextMatches(item(fields), context)).toBe(expected);
  });
});

describe("meaningOf and significanceWeight", () => {
  it("fills an item without meaning from the defaults", () => {
    expect(meaningOf(item())).toEqual(DEFAULT_MEANING);
    expect(meaningOf(null)).toEqual(DEFAULT_MEANING);
  });

  it.each<[string, Partial<FrameworkRecord>, string, number]>([
    [
      "an empty meaning state, durable above",
      { meaning: { significance_state: "" }, significance_state: "durable" },
      "durable",
      2,
    ],
    ["no meaning state, lifetime above", { meaning: {}, significance_state: "lifetime" }, "lifetime", 4],
    [
      "the meaning's own state wins",
      { meaning: { significance_state: "temporary" }, significance_state: "lifetime" },
      "temporary",
      1,
    ],
    ["nothing at all", {}, "unknown", 2],
    ["an unknown word", { significance_state: "eternal" }, "eternal", 2],
    ["durable in the meaning", { meaning: { significance_state: "durable" } }, "durable", 3],
  ])("%s", (_name, fields, shown, weight) => {
    expect(meaningOf(item(fields)).significance_state).toBe(shown);
    expect(significanceWeight(item(fields))).toBe(weight);
  });

  it("takes the top-level links whenever present, and the reason as notes when the meaning has none", () => {
    const links = [{ entity_id: "e1", name: "Harbour" }];
    expect(meaningOf(item({ linked_entities: [], meaning: { linked_entities: links } })).linked_entities).toEqual([]);
    expect(meaningOf(item({ meaning: { linked_entities: links } })).linked_entities).toEqual(links);
    expect(meaningOf(item({ significance_reason: "tax", meaning: { user_notes: "" } })).user_notes).toBe("tax");
    expect(meaningOf(item({ significance_reason: "tax", meaning: { user_notes: "mine" } })).user_notes).toBe("mine");
  });

  it("keeps members it does not know and drops nulls", () => {
    const meaning = meaningOf(item({ meaning: { functional_role: null, custom_flag: 3 } }));
    expect(meaning.functional_role).toBe("unknown");
    expect(meaning.custom_flag).toBe(3);
  });
});

describe("dateProximityBonus", () => {
  // Local noon, 6 May 2026.
  const now = new Date(2026, 4, 6, 12).getTime();
  const local = (y: number, m: number, d: number) => new Date(y, m - 1, d).getTime();

  it.each<[string, Partial<FrameworkRecord>, number | null]>([
    ["a year-first date with a time after a space", { summary: "due 2026-05-12 10:00" }, local(2026, 5, 12)],
    ["a letter right after the day", { summary: "due 2026-05-12T10:00" }, null],
    ["mixed separators", { title: "minutes 2026.5/9" }, local(2026, 5, 9)],
    ["month first", { tags: ["3/4/2026"] }, local(2026, 3, 4)],
    ["a month out of range rolls over", { summary: "31/12/2025" }, local(2027, 7, 12)],
    ["day 0 is the last of the month before", { summary: "2026-03-00" }, local(2026, 2, 28)],
    ["a digit before the year", { summary: "12026-05-12" }, null],
    ["an underscore after the day", { summary: "2026-05-12_draft" }, null],
    ["a year outside 2000–2099", { summary: "1999-05-12" }, null],
    ["the earliest position wins", { title: "5/20/2026", summary: "2026-05-07" }, local(2026, 5, 20)],
  ])("finds %s", (_name, fields, expected) => {
    expect(textDate(item({ title: "", ...fields }))).toBe(expected);
  });

  const midnight = local(2026, 5, 6);
  it.each<[string, string, number, number]>([
    ["six days ahead", "2026-05-12", midnight, (1 - 6 / 220) * 2.2],
    ["110 days ahead", "2026-08-24", midnight, 1.1],
    ["seven days back at midnight", "2026-04-29", midnight, (1 - 7 / 220) * 2.2],
    ["seven days back, a second after midnight", "2026-04-29", midnight + 1000, 0],
    ["220 days ahead", "2026-12-12", midnight, 0],
    ["221 days ahead", "2026-12-13", midnight, 0],
  ])("%s (%s) earns its share", (_name, date, at, bonus) => {
    expect(dateProximityBonus(item({ title: `due ${date}` }), at)).toBeCloseTo(bonus, 9);
  });

  it("gives 0 without a date", () => {
    expect(dateProximityBonus(item({ title: "no dates" }), now)).toBe(0);
  });
});

describe("salienceScore", () => {
  const now = new Date(2026, 4, 6, 9).getTime();
  const today = "2026-05-06";
  const strong = (labels: number) =>
    item({
      title: `status ${today}`,
      significance_state: "lifetime",
      significance_confidence: 1,
      meaning: { emotional_intensity: 10 },
      tags: Array.from({ length: labels }, (_, i) => `tag${i}`),
    });

  it.each([
    // 4 + 1 + 1 + 1 + a bonus a hair under 2.2 (nine hours after midnight).
    [12, 9.2],
    // The label term caps at 1.2 from 14.4 labels on.
    [15, 9.4],
  ])("with %i tags scores about %d", (labels, expected) => {
    expect(salienceScore(strong(labels), now)).toBeCloseTo(expected, 1);
    expect(salienceScore(strong(labels), now)).toBeLessThan(expected);
  });

  it("takes 0.45 for a missing confidence and clamps nothing else", () => {
    expect(salienceScore(item(), now)).toBeCloseTo(2.45, 10);
    expect(salienceScore(item({ significance_confidence: 3, meaning: { emotional_intensity: -5 } }), now)).toBeCloseTo(
      4.5,
      10,
    );
  });
});

describe("ordering", () => {
  const permutations = <T>(list: T[]): T[][] =>
    list.length <= 1
      ? [list]
      : list.flatMap((head, i) =>
          permutations([...list.slice(0, i), ...list.slice(i + 1)]).map((rest) => [head, ...rest]),
        );

  it("orders a chain of near-ties the same way from every input order", () => {
    const chain = [scored("a", 5.0), scored("b", 5.04), scored("c", 5.08)];
    // The pairwise rule alone is not transitive here.
    expect(compareArtifacts(chain[0], chain[1])).toBeLessThan(0);
    expect(compareArtifacts(chain[1], chain[2])).toBeLessThan(0);
    expect(compareArtifacts(chain[2], chain[0])).toBeLessThan(0);
    const results = new Set(permutations(chain).map((order) => titles(orderArtifacts(order, true)).join()));
    expect([...results]).toEqual(["a,b,c"]);
  });

  it.each<[string, number, boolean, string]>([
    ["0.04 apart, by title", 0.04, true, "a,b"],
    ["0.06 apart under a filter, the higher first", 0.06, true, "b,a"],
    ["0.06 apart without salience, by title", 0.06, false, "a,b"],
  ])("two unanchored items %s", (_name, gap, useSalience, expected) => {
    const pair = [scored("b", 5 + gap), scored("a", 5)];
    expect(titles(orderArtifacts(pair, useSalience)).join()).toBe(expected);
    expect(Math.sign(compareArtifacts(pair[1], pair[0], useSalience))).toBe(expected === "a,b" ? -1 : 1);
  });

  it("puts anchored items first, later anchors first, and orders titles naturally", () => {
    const list = [
      item({ title: "Item 10" }),
      item({ title: "item 2" }),
      item({ title: "old", imported_at: "2024-01-01" }),
      item({ title: "new", imported_at: "2026-01-01" }),
      item({ title: "before 1970", imported_at: "1960-01-01" }),
      item({ title: "Élan" }),
      { path: "/untitled" } as FrameworkRecord,
    ];
    expect(titles(orderArtifacts(list, false))).toEqual([
      "new",
      "old",
      undefined,
      "before 1970",
      "Élan",
      "item 2",
      "Item 10",
    ]);
  });

  it("keeps the input order between equal titles and scores", () => {
    const first = item({ title: "same", path: "/1" });
    const second = item({ title: "same", path: "/2" });
    expect(orderArtifacts([first, second], true)).toEqual([first, second]);
    expect(orderArtifacts([second, first], true)).toEqual([second, first]);
  });

  it("stacks the nine most salient, equal scores in ledger order", () => {
    const ledger = Array.from({ length: 12 }, (_, i) => scored(`s${i}`, i % 3 === 0 ? 6 : 3));
    expect(stackOrder(ledger).map((entry) => entry.item.title)).toEqual([
      "s0",
      "s3",
      "s6",
      "s9",
      "s1",
      "s2",
      "s4",
      "s5",
      "s7",
    ]);
    expect(stackOrder(ledger)[0].score).toBeCloseTo(6, 10);
  });

  it("fills the timeline with unanchored items after the anchored ones", () => {
    const ledger = [
      ...Array.from({ length: 8 }, (_, i) => item({ title: `loose ${i}` })),
      item({ title: "dated", imported_at: "2025-01-01T10:00:00Z" }),
    ];
    const lane = titles(timelineOrder(ledger));
    expect(lane).toHaveLength(9);
    expect(lane[0]).toBe("dated");
    expect(titles(timelineOrder([...ledger, ...ledger]))).toHaveLength(10);
  });
});

describe("formatAnchorDate", () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "America/Los_Angeles";
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  it.each<[string, Partial<FrameworkRecord>, string]>([
    ["a date alone shows its own day", { imported_at: "2026-05-06" }, "May 6, 2026"],
    ["a full UTC midnight is the local evening before", { imported_at: "2026-05-06T00:00:00Z" }, "May 5, 2026"],
    ["a local time", { imported_at: "2026-05-06T23:30:00" }, "May 6, 2026"],
    ["no anchor", {}, "date unknown"],
  ])("%s", (_name, fields, shown) => {
    expect(new Date(2026, 0, 1).getTimezoneOffset()).toBe(480);
    expect(itemAnchorDate(item(fields))).toBe(shown);
  });

  it("gives date unknown for 0", () => {
    expect(formatAnchorDate(0)).toBe("date unknown");
  });
});
