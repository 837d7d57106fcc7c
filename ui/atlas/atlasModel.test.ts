import { CATEGORY_COLORS } from "../frame";
import {
  atlasClusterKey,
  atlasDomainColor,
  atlasFormLabel,
  atlasHue,
  atlasMeaningSummary,
  atlasMeaningWeight,
  buildParticles,
  fnv1a32,
  layoutArtifactNodes,
  layoutDomainClusters,
  resolveAtlasEdges,
  seededRandom,
  truncateLabel,
} from "./atlasModel";
import { record, recordsInDomains } from "./testRecords";

describe("hash and generator", () => {
  it.each([
    ["", 2166136261],
    ["a", 0xe40c292c],
    ["abc", 0x1a47e90b],
  ])("fnv1a32(%j) is the standard FNV-1a", (text, hash) => {
    expect(fnv1a32(text)).toBe(hash);
  });

  it("hashes whole UTF-16 units", () => {
    expect(fnv1a32("\u0101")).not.toBe(fnv1a32("\u0001"));
  });

  it("gives the hue of abc as 251", () => {
    expect(atlasHue("abc")).toBe(251);
  });

  it.each([0, 1])("seed %i returns 63 / 2^32 first", (seed) => {
    expect(seededRandom(seed)()).toBe(63 / 2 ** 32);
  });

  it("repeats its sequence for one seed and stays in [0, 1)", () => {
    const a = seededRandom(123456789);
    const b = seededRandom(123456789);
    const values = Array.from({ length: 1000 }, () => a());
    expect(Array.from({ length: 1000 }, () => b())).toEqual(values);
    expect(values.every((v) => v >= 0 && v < 1)).toBe(true);
    expect(new Set(values).size).toBeGreaterThan(990);
  });
});

describe("record texts", () => {
  it.each([
    [{ domain: "law", storage_context: "c", category: "documents" }, "law"],
    [{ domain: "", storage_context: "court-files", category: "documents" }, "court-files"],
    [{ domain: "", category: "documents" }, "documents"],
    [{}, "unsorted"],
    [{ domain: 7, storage_context: ["x"] }, "unsorted"],
    [{ domain: "  " }, "  "],
  ])("cluster key of %j is %j", (fields, key) => {
    expect(atlasClusterKey(record("/a", fields))).toBe(key);
  });

  it.each([
    [{ document_form: "meeting_notes", category: "documents" }, "meeting notes"],
    [{ category: "media" }, "media"],
    [{ media_kind: "image" }, "image"],
    [{}, "artifact"],
  ])("form label of %j is %j", (fields, label) => {
    expect(atlasFormLabel(record("/a", fields))).toBe(label);
  });

  it.each([
    [{}, "unknown / unknown role / unknown horizon"],
    [{ significance_state: "durable" }, "durable / unknown role / unknown horizon"],
    [
      { significance_state: "durable", meaning: { significance_state: "", functional_role: "working_material" } },
      " / working material / unknown horizon",
    ],
    [
      { meaning: { significance_state: "lifetime", relevance_horizon: "long_term" } },
      "lifetime / unknown role / long term",
    ],
    [{ meaning: { functional_role: 3 } }, "unknown / unknown role / unknown horizon"],
  ])("meaning summary of %j", (fields, summary) => {
    expect(atlasMeaningSummary(record("/a", fields))).toBe(summary);
  });
});

describe("meaning weight", () => {
  it.each([
    ["no meaning and no confidence", {}, 0.3728],
    [
      "lifetime, sure, intense",
      { significance_confidence: 1, meaning: { significance_state: "lifetime", emotional_intensity: 10 } },
      1,
    ],
    ["durable at 0.5", { significance_state: "durable" }, 0.62 * 0.72 + 0.1],
    ["temporary, no confidence", { significance_confidence: 0, meaning: { significance_state: "temporary" } }, 0.2],
    ["confidence above 1 is clamped", { significance_confidence: 4 }, 0.62 * 0.44 + 0.2],
    ["a text intensity counts as absent", { meaning: { emotional_intensity: "9" } }, 0.3728],
    ["a null confidence counts as absent", { significance_confidence: null }, 0.3728],
    ["an infinite confidence counts as absent", { significance_confidence: Infinity }, 0.3728],
  ])("%s", (_name, fields, weight) => {
    expect(atlasMeaningWeight(record("/a", fields))).toBeCloseTo(weight, 10);
  });
});

describe("truncateLabel", () => {
  it.each([
    ["short", 28, "short"],
    ["a".repeat(28), 28, "a".repeat(28)],
    ["a".repeat(29), 28, `${"a".repeat(27)}...`],
    ["An unusually long title for an item here", 31, "An unusually long title for an..."],
    // A cut inside the pair would leave half a glyph: it falls one unit earlier.
    [`${"a".repeat(26)}😀tail`, 28, `${"a".repeat(26)}...`],
    [`${"a".repeat(25)}😀tail`, 28, `${"a".repeat(25)}😀...`],
  ])("%j cut to %i", (text, limit, cut) => {
    expect(truncateLabel(text, limit)).toBe(cut);
  });

  it("never leaves a lone surrogate", () => {
    const text = "😀".repeat(40);
    for (let limit = 1; limit < 60; limit += 1) {
      const cut = truncateLabel(text, limit).replace(/\.\.\.$/, "");
      expect(cut).toBe(cut.normalize());
      expect(/[\ud800-\udbff]$/.test(cut)).toBe(false);
    }
  });
});

describe("layoutDomainClusters", () => {
  it("gives nothing for no records", () => {
    expect(layoutDomainClusters([])).toEqual([]);
  });

  it("places a single cluster above the centre", () => {
    const [only] = layoutDomainClusters(recordsInDomains({ law: 3 }));
    expect(only.center.x).toBeCloseTo(700, 9);
    expect(only.center.y).toBeCloseTo(235, 9);
  });

  it("spaces the inner ring and sends index 8 to the ring of radius 392", () => {
    const counts = Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`d${i}`, 20 - i]));
    const clusters = layoutDomainClusters(recordsInDomains(counts));
    expect(clusters.map((c) => c.domain)).toEqual(Object.keys(counts));
    expect(clusters[2].center.x).toBeCloseTo(950, 9);
    expect(clusters[2].center.y).toBeCloseTo(410, 9);
    expect(clusters[4].center.x).toBeCloseTo(700, 9);
    expect(clusters[4].center.y).toBeCloseTo(585, 9);
    const { x, y } = clusters[8].center;
    expect(Math.hypot(x - 700, (y - 410) / 0.7)).toBeCloseTo(392, 9);
  });

  it("orders by count, keeping first appearance for ties", () => {
    const records = [
      record("/1", { domain: "beta" }),
      record("/2", { domain: "alpha" }),
      record("/3", { domain: "gamma" }),
      record("/4", { domain: "gamma" }),
      record("/5", { domain: "alpha" }),
      record("/6", { domain: "beta" }),
      record("/7", { domain: "delta" }),
    ];
    expect(layoutDomainClusters(records).map((c) => [c.domain, c.count])).toEqual([
      ["beta", 2],
      ["alpha", 2],
      ["gamma", 2],
      ["delta", 1],
    ]);
  });

  it("colours by the key, and a blank key by its first record's category", () => {
    const clusters = layoutDomainClusters([
      record("/1", { domain: "   ", category: "media" }),
      record("/2", { domain: "   ", category: "documents" }),
      record("/3", { domain: " ", category: "no such category" }),
      record("/4", { domain: "law" }),
      record("/5", { category: "toString" }),
    ]);
    const colour = Object.fromEntries(clusters.map((c) => [c.domain, c.color]));
    expect(colour["   "]).toBe(CATEGORY_COLORS.media);
    expect(colour[" "]).toBe("#22d3ee");
    expect(colour.law).toBe(`hsl(${atlasHue("law")} 74% 58%)`);
    expect(colour.toString).toBe(atlasDomainColor("toString"));
  });
});

describe("layoutArtifactNodes", () => {
  const records = recordsInDomains({ law: 12, finance: 5, arts: 1 });

  it("places every record, the same way every run, near its cluster", () => {
    const clusters = layoutDomainClusters(records);
    const first = layoutArtifactNodes(records, clusters);
    const again = layoutArtifactNodes(
      records.map((r) => ({ ...r })),
      layoutDomainClusters(records),
    );
    expect(first).toHaveLength(records.length);
    expect(again.map(({ x, y }) => [x, y])).toEqual(first.map(({ x, y }) => [x, y]));
    for (const node of first) {
      const cluster = clusters.find((c) => c.domain === node.domain)!;
      expect(node.color).toBe(cluster.color);
      expect(Math.hypot(node.x - cluster.center.x, node.y - cluster.center.y)).toBeLessThan(
        22 + Math.sqrt(12) * 15 + 4 + 12,
      );
      expect(Number.isFinite(node.x) && Number.isFinite(node.y)).toBe(true);
    }
  });

  it("moves an item whose path is renamed, and only that item", () => {
    const clusters = layoutDomainClusters(records);
    const before = layoutArtifactNodes(records, clusters);
    const renamed = records.map((r, i) => (i === 3 ? { ...r, path: "/archive/law/renamed.txt" } : r));
    const after = layoutArtifactNodes(renamed, clusters);
    expect([after[3].x, after[3].y]).not.toEqual([before[3].x, before[3].y]);
    after.forEach((node, i) => {
      if (i !== 3) expect([node.x, node.y]).toEqual([before[i].x, before[i].y]);
    });
  });

  it("places the first item of a cluster from its seeded jitter", () => {
    const [only] = [record("/only", { domain: "law" })];
    const clusters = layoutDomainClusters([only]);
    const [node] = layoutArtifactNodes([only], clusters);
    const g = seededRandom(fnv1a32("/only:law"));
    const angle = (g() - 0.5) * 0.55;
    expect(node.x).toBeCloseTo(700 + Math.cos(angle) * 37 + (g() - 0.5) * 16, 9);
    expect(node.y).toBeCloseTo(235 + Math.sin(angle) * 37 * 0.72 + (g() - 0.5) * 16, 9);
  });

  it("falls back to the first cluster, or the world centre with none", () => {
    const stray = record("/stray", { domain: "elsewhere" });
    const clusters = layoutDomainClusters(recordsInDomains({ law: 1 }));
    const [placed] = layoutArtifactNodes([stray], clusters);
    expect(Math.hypot(placed.x - 700, placed.y - 235)).toBeLessThan(60);
    const [alone] = layoutArtifactNodes([stray], []);
    expect(Math.hypot(alone.x - 700, alone.y - 410)).toBeLessThan(60);
    expect(alone.color).toBe("#22d3ee");
  });
});

describe("buildParticles", () => {
  const nodesOf = (count: number) => {
    const records = recordsInDomains({ law: count });
    return layoutArtifactNodes(records, layoutDomainClusters(records));
  };

  it.each([
    ["budget 100 at economy", 10, 100, "economy", 260],
    ["budget 3000 at high", 10, 3000, "high", 1800],
    ["budget 1000 balanced", 10, 1000, "balanced", 1000],
    ["budget 1000 at an unknown quality", 10, 1000, "ultra", 1000],
    ["a text budget counts as 1600", 10, "2000", "balanced", 1600],
    ["a NaN budget counts as 1600", 10, Number.NaN, "balanced", 1600],
    ["one each for 2000 items", 2000, 100, "balanced", 2000],
    ["shares rounded down", 7, 1000, "balanced", 7 * 142],
  ])("%s", (_name, items, budget, quality, total) => {
    expect(buildParticles(nodesOf(items), budget, quality)).toHaveLength(total);
  });

  it("gives none without items", () => {
    expect(buildParticles([], 1600, "high")).toEqual([]);
  });

  it("seeds each item's particles by its path, around the item", () => {
    const nodes = nodesOf(4);
    const particles = buildParticles(nodes, 1000, "balanced");
    expect(buildParticles(nodes, 1000, "balanced")).toEqual(particles);
    expect(particles[0].id).toBe(`${nodes[0].framework.path}:0`);
    for (const particle of particles) {
      const owner = nodes.find((n) => particle.id.startsWith(`${n.framework.path}:`))!;
      expect(Math.hypot(particle.x - owner.x, (particle.y - owner.y) / 0.62)).toBeLessThanOrEqual(52);
      expect(particle.r).toBeGreaterThanOrEqual(0.9);
      expect(particle.r).toBeLessThan(2.6);
      expect(particle.opacity).toBeGreaterThanOrEqual(0.42);
      expect(particle.opacity).toBeLessThan(0.9);
      expect(particle.color).toBe(owner.color);
    }
    const moved = [{ ...nodes[0], framework: { ...nodes[0].framework, path: "/moved" } }, ...nodes.slice(1)];
    const after = buildParticles(moved, 1000, "balanced");
    expect(after[0].x - moved[0].x).not.toBeCloseTo(particles[0].x - nodes[0].x, 6);
    expect(after.at(-1)).toEqual(particles.at(-1));
  });
});

describe("resolveAtlasEdges", () => {
  const records = recordsInDomains({ law: 2, finance: 2 });
  const nodes = layoutArtifactNodes(records, layoutDomainClusters(records));
  const [law0, law1, fin0, fin1] = records.map((r) => r.path);
  const edges = [
    { source: law0, target: fin0 },
    { source: law0, target: "/not/placed" },
    { source: fin0, target: fin1 },
    { source: law1, target: law0 },
  ];

  it("drops edges with an unplaced end and keeps the graph's order", () => {
    const resolved = resolveAtlasEdges(edges, nodes, null);
    expect(resolved.map((e) => [e.source.framework.path, e.target.framework.path])).toEqual([
      [law0, fin0],
      [fin0, fin1],
      [law1, law0],
    ]);
    expect(resolved.every((e) => e.active)).toBe(true);
  });

  it("marks as active the edges that touch the isolated domain", () => {
    expect(resolveAtlasEdges(edges, nodes, "finance").map((e) => e.active)).toEqual([true, true, false]);
    expect(resolveAtlasEdges(edges, nodes, "nothing").map((e) => e.active)).toEqual([false, false, false]);
  });
});
