import {
  buildConstellationComets,
  buildConstellationStars,
  constellationDomainColor,
  constellationGroupKey,
  constellationHue,
  constellationLanes,
  constellationLegend,
  constellationWeight,
  drawnEdges,
  indexConstellationNodes,
  layoutConstellation,
  traceLinks,
} from "./constellationModel";
import { record, recordsInDomains } from "./testRecords";

const tags = (n: number) => Array.from({ length: n }, (_, i) => `t${i}`);

describe("constellation texts and colours", () => {
  it.each([
    ["", 0],
    ["misc", 188],
    ["sky:0", 119],
  ])("hue of %j is %i", (text, hue) => {
    expect(constellationHue(text)).toBe(hue);
  });

  it("takes the absolute value of the smallest 32-bit hash in a wider integer", () => {
    // 2325·31⁴ + 9·31³ + 30·31² + 12·31 + 2 = 2³¹, which wraps to −2³¹.
    expect(constellationHue(String.fromCharCode(2325, 9, 30, 12, 2))).toBe(128);
  });

  it.each([
    [{ domain: "law", category: "documents", media_kind: "document" }, "law"],
    [{ category: "documents", media_kind: "document" }, "documents"],
    [{ media_kind: "image" }, "image"],
    [{}, "misc"],
    [{ domain: 4, category: null }, "misc"],
  ])("group key of %j is %j", (fields, key) => {
    expect(constellationGroupKey(record("/a", fields))).toBe(key);
  });

  it("colours a key by its hue", () => {
    expect(constellationDomainColor("misc")).toBe("hsl(188 68% 66%)");
  });
});

describe("constellationWeight", () => {
  it.each([
    [
      "everything at its top",
      {
        significance_confidence: 1,
        meaning: { significance_state: "lifetime", emotional_intensity: 10 },
        tags: tags(10),
        key_concepts: tags(8),
      },
      1,
    ],
    ["temporary with confidence 0", { significance_state: "temporary", significance_confidence: 0 }, 0.16],
    ["nothing at all", {}, 0.31],
    [
      "an empty meaning state beats the record's",
      { significance_state: "lifetime", meaning: { significance_state: "" } },
      0.31,
    ],
    ["the score stands in for the confidence", { significance_score: 0.95 }, 0.22 + 0.19],
    ["a text score counts as absent", { significance_score: "0.95" }, 0.31],
    ["text tags count as none", { tags: "a,b,c" }, 0.31],
  ])("%s", (_name, fields, weight) => {
    expect(constellationWeight(record("/a", fields))).toBeCloseTo(weight, 10);
  });
});

describe("layoutConstellation", () => {
  const angleOf = (lane: { x: number; y: number }) => (Math.atan2((lane.y - 414) / 0.68, lane.x - 600) * 180) / Math.PI;

  it("sets three lanes at −90°, 30° and 150°", () => {
    const records = recordsInDomains({ law: 3, finance: 2, arts: 1 });
    const lanes = constellationLanes(records, records.map(constellationWeight));
    expect([...lanes.keys()]).toEqual(["law", "finance", "arts"]);
    expect([...lanes.values()].map(angleOf).map((a) => Math.round(a))).toEqual([-90, 30, 150]);
    const law = lanes.get("law")!;
    expect(Math.hypot(law.x - 600, (law.y - 414) / 0.68)).toBeCloseTo(180 + 120 * (1 - 0.31), 9);
  });

  it("sends lanes 10 and 11 along lanes 0 and 1 on the orbit of base 318", () => {
    const counts = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`g${i}`, 30 - i]));
    const records = recordsInDomains(counts);
    const lanes = [...constellationLanes(records, records.map(constellationWeight)).values()];
    expect(angleOf(lanes[10])).toBeCloseTo(angleOf(lanes[0]), 9);
    expect(angleOf(lanes[11])).toBeCloseTo(angleOf(lanes[1]), 9);
    expect(Math.hypot(lanes[10].x - 600, (lanes[10].y - 414) / 0.68)).toBeCloseTo(318 + 120 * 0.69, 9);
  });

  it("pulls heavier items nearer the well", () => {
    const light = record("/light", { domain: "law" });
    const heavy = record("/heavy", {
      domain: "law",
      significance_confidence: 1,
      meaning: { significance_state: "lifetime", emotional_intensity: 10 },
    });
    const [a] = layoutConstellation({ nodes: [light], edges: [] }).nodes;
    const [b] = layoutConstellation({ nodes: [heavy], edges: [] }).nodes;
    expect(Math.hypot(b.x - 600, b.y - 414)).toBeLessThan(Math.hypot(a.x - 600, a.y - 414));
    expect(b.r).toBeGreaterThan(a.r);
    expect(a.r).toBeCloseTo(1.4 + 2.2 * (1.2 / 14) + 2.8 * 0.31, 9);
  });

  it("places a wrongly typed record without NaN", () => {
    const odd = record("/odd", {
      title: 5,
      tags: "x",
      significance_score: "high",
      significance_confidence: null,
      meaning: { emotional_intensity: "loud" },
    });
    const [node] = layoutConstellation({ nodes: [odd], edges: [] }).nodes;
    expect([node.x, node.y, node.r, node.meaningWeight].every(Number.isFinite)).toBe(true);
  });

  it("keeps 120 of 200 edges, inner edges first, and draws 72", () => {
    const records = recordsInDomains({ law: 20, finance: 20 });
    const paths = records.map((r) => r.path);
    // Even positions join two law items, odd ones a law and a finance item.
    const edges = Array.from({ length: 200 }, (_, i) => ({
      source: paths[i % 20],
      target: i % 2 ? paths[20 + ((i * 7) % 20)] : paths[(i + 3) % 20],
    }));
    const inner = edges.filter((_, i) => i % 2 === 0);
    const across = edges.filter((_, i) => i % 2 === 1);
    edges.splice(5, 0, { source: paths[0], target: "/nowhere" });
    const layout = layoutConstellation({ nodes: records, edges });
    expect(layout.edges).toEqual([...inner, ...across.slice(0, 20)]);
    const index = indexConstellationNodes(layout.nodes);
    expect(drawnEdges(layout.edges, index, null)).toEqual(layout.edges.slice(0, 72));
    expect(drawnEdges(layout.edges, index, "law")).toEqual(layout.edges);
    expect(drawnEdges(layout.edges, index, "finance")).toEqual(across.slice(0, 20));
  });

  it("links the trace's consecutive entries that are on the map", () => {
    const records = recordsInDomains({ law: 3 });
    const index = indexConstellationNodes(layoutConstellation({ nodes: records, edges: [] }).nodes);
    const [a, b, c] = records.map((r) => r.path);
    const links = traceLinks([a, b, "/related/outside", c, a], index);
    expect(links.map(({ from, to }) => [from.id, to.id])).toEqual([
      [a, b],
      [c, a],
    ]);
  });
});

describe("constellationLegend", () => {
  it("counts groups, most first, ties in order of appearance", () => {
    const records = [
      record("/1", { category: "documents" }),
      record("/2", { media_kind: "image" }),
      record("/3", { domain: "law" }),
      record("/4", { media_kind: "image" }),
      record("/5", { domain: "law" }),
    ];
    expect(constellationLegend(records)).toEqual([
      ["image", 2],
      ["law", 2],
      ["documents", 1],
    ]);
  });
});

describe("decoration", () => {
  it("builds 180 stars from their index", () => {
    const stars = buildConstellationStars();
    expect(stars).toHaveLength(180);
    expect(stars[0]).toEqual({ x: 24, y: 22, r: 0.45, opacity: 0.12, color: "hsl(119 58% 72%)" });
    expect(stars[1].x).toBe(103);
    expect(stars[1].y).toBe(159);
    expect(stars[1].r).toBeCloseTo(1.15, 9);
    expect(stars[1].opacity).toBeCloseTo(0.35, 9);
    expect(stars[1].color).toBe("#d8c7a3");
    expect(stars[9].color).toBe(`hsl(${constellationHue("sky:9")} 58% 72%)`);
  });

  it("builds the seven comets", () => {
    const table = [
      [80, 80, 190, 52, 0.08, 0, 16],
      [253, 189, 404, 142, 0.21, 2.6, 23],
      [426, 298, 618, 232, 0.16, 5.2, 22],
      [599, 407, 742, 366, 0.11, 7.8, 21],
      [772, 516, 956, 456, 0.24, 10.4, 20],
      [945, 625, 1080, 590, 0.19, 13, 19],
      [138, 114, 314, 60, 0.14, 15.6, 18],
    ];
    const comets = buildConstellationComets();
    expect(comets).toHaveLength(7);
    comets.forEach((comet, n) => {
      const [x1, y1, x2, y2, opacity, delay, duration] = table[n];
      expect([comet.x1, comet.y1, comet.x2, comet.y2, comet.duration]).toEqual([x1, y1, x2, y2, duration]);
      expect(comet.opacity).toBeCloseTo(opacity, 9);
      expect(comet.delay).toBeCloseTo(delay, 9);
    });
  });
});
