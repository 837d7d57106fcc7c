import type { AtlasCluster, AtlasNode } from "./atlasModel";
import type { AtlasMode } from "./atlasModes";
import { atlasOverlayMarks, type AtlasOverlayInputs } from "./atlasOverlay";
import type { AtlasScene } from "./atlasScene";
import { record } from "./testRecords";

const cluster = (domain: string, count: number, x = 700, y = 235): AtlasCluster => ({
  domain,
  count,
  color: "#123456",
  center: { x, y },
});
const node = (path: string, domain: string, fields: Record<string, unknown> = {}): AtlasNode => ({
  framework: record(path, { domain, ...fields }),
  domain,
  color: "#abcdef",
  x: 100,
  y: 200,
});

const law = node("/law", "law", { title: "An unusually long title for an item here", document_form: "legal_filing" });
const tax = node("/tax", "finance", { title: undefined, meaning: { significance_state: "durable" } });
const nodes = [law, tax];

function inputs(changes: Partial<AtlasScene> = {}, rest: Partial<AtlasOverlayInputs> = {}): AtlasOverlayInputs {
  const scene: AtlasScene = {
    mode: "field",
    view: { scale: 1, x: 0, y: 0 },
    isolatedDomain: null,
    nodes,
    weights: [0.5, 1],
    particles: [{ id: "/law:0", x: 1, y: 2, r: 2, color: "#abcdef", opacity: 0.5, domain: "law" }],
    edges: [
      { source: law, target: tax, active: true },
      { source: tax, target: law, active: false },
    ],
    edgeBudget: 110,
    traceSegments: [{ from: law, to: tax }],
    highlighted: new Set(),
    ...changes,
  };
  return {
    scene,
    clusters: [cluster("law", 12), cluster("finance", 1), cluster("arts", 2)],
    canvasUsed: true,
    hardwareAcceleration: true,
    hovered: null,
    selected: null,
    ...rest,
  };
}

describe("atlasOverlayMarks", () => {
  it("leaves the bulk to the canvas: only rings, labels and the marked items", () => {
    const marks = atlasOverlayMarks(inputs({}, { hovered: law, selected: tax }));
    expect([marks.edges, marks.traces, marks.particles]).toEqual([[], [], []]);
    expect(marks.items.map((item) => [item.key, item.r, item.outlineWidth])).toEqual([
      ["/law", 5, 0.7],
      ["/tax", 8, 2],
    ]);
    expect(atlasOverlayMarks(inputs({}, { hovered: law, selected: law })).items).toHaveLength(1);
  });

  it("draws everything without the canvas, with the overlay's own widths and dimming", () => {
    const marks = atlasOverlayMarks(inputs({ mode: "artifact" }, { canvasUsed: false, hardwareAcceleration: false }));
    expect(marks.edges.map((e) => [e.width, e.opacity])).toEqual([
      [1.7, 0.18],
      [0.55, 0.012],
    ]);
    expect(marks.traces.map((t) => [t.color, t.width, t.opacity])).toEqual([["#f8edcf", 3.5, 0.9]]);
    expect(marks.particles[0].opacity).toBeCloseTo(0.19, 9);
    expect(marks.particles[0].glow).toBe(false);
    expect(marks.items).toHaveLength(2);
  });

  it.each<[string, AtlasMode, string | null, boolean[]]>([
    // clusters: law 12 items, finance 1, arts 2
    ["nothing isolated: those of more than one item", "field", null, [true, false, true]],
    ["domain mode: every cluster", "domain", null, [true, true, true]],
    ["an isolated domain: only that one", "field", "finance", [false, true, false]],
  ])("labels clusters with %s", (_name, mode, isolatedDomain, labelled) => {
    const marks = atlasOverlayMarks(inputs({ mode, isolatedDomain }));
    expect(marks.clusters.map((c) => c.label !== null)).toEqual(labelled);
  });

  it("sizes rings by count and fades the clusters out of focus", () => {
    const [big, small] = atlasOverlayMarks(inputs({ isolatedDomain: "finance" })).clusters;
    expect([big.radius, big.width, big.opacity]).toEqual([92, 1, 0.06]);
    expect([small.radius, small.width, small.opacity]).toEqual([28, 2.2, 0.32]);
    expect(small.label).toMatchObject({ size: 15, color: "#d4d4d8", x: 712, y: 223 });
  });

  it("writes the label cards: the title cut to 31, form and domain, or the meaning line", () => {
    const field = atlasOverlayMarks(inputs({}, { hovered: law, selected: tax })).cards;
    expect(field.map((c) => [c.title, c.subtitle])).toEqual([
      ["An unusually long title for an...", "legal filing / law"],
      ["", "artifact / finance"],
    ]);
    const meaning = atlasOverlayMarks(inputs({ mode: "meaning" }, { selected: tax })).cards;
    expect(meaning[0].subtitle).toBe("durable / unknown role / unknown ...");
  });

  it("sizes items by weight in meaning mode, with a halo and a ring", () => {
    const [item] = atlasOverlayMarks(inputs({ mode: "meaning" }, { selected: tax })).items;
    expect(item.r).toBeCloseTo(4.5 + 7 + 2, 9);
    expect(item.halo).toEqual({ r: 35, opacity: 0.16 });
    expect(item.ring!.r).toBeCloseTo(35 * 0.72, 9);
    expect(item.opacity).toBe(1);
  });
});
