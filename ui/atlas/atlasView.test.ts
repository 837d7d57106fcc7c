import { layoutArtifactNodes, layoutDomainClusters, type AtlasNode } from "./atlasModel";
import {
  atlasFit,
  atlasHitTest,
  atlasPixelRatio,
  atlasWheelScale,
  constellationWheelZoom,
  screenToWorld,
  worldToScreen,
  type AtlasView,
} from "./atlasView";
import { record } from "./testRecords";

const node = (path: string, domain: string, x: number, y: number): AtlasNode => ({
  framework: record(path, { domain }),
  domain,
  color: "#fff",
  x,
  y,
});

describe("world and screen", () => {
  it.each([
    [
      { width: 1400, height: 820 },
      { k: 1, left: 0, top: 0 },
    ],
    [
      { width: 2800, height: 820 },
      { k: 1, left: 700, top: 0 },
    ],
    [
      { width: 700, height: 820 },
      { k: 0.5, left: 0, top: 205 },
    ],
  ])("fits the world box into %j", (size, fit) => {
    expect(atlasFit(size)).toEqual(fit);
  });

  it("maps through the fit and the view, and back", () => {
    const size = { width: 1000, height: 700 };
    const view: AtlasView = { scale: 1.7, x: -120, y: 45 };
    const { k, left, top } = atlasFit(size);
    const world = { x: 321.5, y: 608.25 };
    const screen = worldToScreen(world, size, view);
    expect(screen.x).toBeCloseTo(left + k * (view.x + world.x * view.scale), 9);
    expect(screen.y).toBeCloseTo(top + k * (view.y + world.y * view.scale), 9);
    const back = screenToWorld(screen, size, view);
    expect(back.x).toBeCloseTo(world.x, 9);
    expect(back.y).toBeCloseTo(world.y, 9);
  });
});

describe("atlasHitTest", () => {
  const size = { width: 1400, height: 820 };
  const view = { scale: 1, x: 0, y: 0 };

  it("takes the nearest item strictly inside the radius", () => {
    const nodes = [node("/far", "law", 100, 100), node("/near", "law", 108, 100)];
    expect(atlasHitTest({ x: 105, y: 100 }, size, view, nodes, null)?.framework.path).toBe("/near");
    expect(atlasHitTest({ x: 124, y: 100 }, size, view, nodes, null)).toBeNull();
    expect(atlasHitTest({ x: 123.9, y: 100 }, size, view, nodes, null)?.framework.path).toBe("/near");
  });

  it("gives a tie to the earlier item", () => {
    const nodes = [node("/first", "law", 100, 100), node("/second", "law", 110, 100)];
    expect(atlasHitTest({ x: 105, y: 100 }, size, view, nodes, null)?.framework.path).toBe("/first");
  });

  it.each([
    // radius max(10, 16 / scale): 16 at scale 1, 10 from scale 1.6 on, 29.09 at 0.55
    [1, 15.9, true],
    [1, 16, false],
    [2, 10.5, false],
    [2, 9.9, true],
    [0.55, 29, true],
  ])("at scale %f a world distance of %f hits: %s", (scale, distance, hits) => {
    const target = node("/a", "law", 500, 400);
    const at = worldToScreen({ x: 500 + distance, y: 400 }, size, { scale, x: 30, y: -20 });
    expect(atlasHitTest(at, size, { scale, x: 30, y: -20 }, [target], null) !== null).toBe(hits);
  });

  it("skips items outside the isolated domain", () => {
    const nodes = [node("/law", "law", 100, 100), node("/tax", "finance", 104, 100)];
    expect(atlasHitTest({ x: 103, y: 100 }, size, view, nodes, null)?.framework.path).toBe("/tax");
    expect(atlasHitTest({ x: 103, y: 100 }, size, view, nodes, "law")?.framework.path).toBe("/law");
    expect(atlasHitTest({ x: 103, y: 100 }, size, view, nodes, "arts")).toBeNull();
  });

  it("finds laid-out items where the mapping draws them in a smaller, panned viewport", () => {
    const records = Array.from({ length: 40 }, (_, i) => record(`/r/${i}`, { domain: i % 3 ? "law" : "arts" }));
    const nodes = layoutArtifactNodes(records, layoutDomainClusters(records));
    const small = { width: 900, height: 500 };
    const panned = { scale: 1.4, x: -200, y: -60 };
    for (const target of nodes) {
      expect(atlasHitTest(worldToScreen(target, small, panned), small, panned, nodes, null)).toBe(target);
    }
  });
});

describe("atlasPixelRatio", () => {
  it.each([
    [undefined, 1],
    [Number.NaN, 1],
    [0.5, 1],
    [1.25, 1.25],
    [2, 1.5],
  ])("device ratio %s gives %f", (device, ratio) => {
    expect(atlasPixelRatio(device)).toBe(ratio);
  });
});

describe("zoom steps", () => {
  it.each([
    [1, 120, 0.9],
    [1, -120, 1.1],
    [1, 0, 1.1],
    [0.56, 50, 0.55],
    [2.7, -1, 2.8],
  ])("atlas: scale %f with delta %f gives %f", (scale, delta, next) => {
    expect(atlasWheelScale(scale, delta)).toBeCloseTo(next, 9);
  });

  it.each([
    [1, -120, 1.1],
    [1, 120, 0.9],
    [1, 0, 0.9],
  ])("constellation: zoom %f with delta %f gives %f", (zoom, delta, next) => {
    expect(constellationWheelZoom(zoom, delta)).toBeCloseTo(next, 9);
  });

  it("never leaves either range however far the wheel turns", () => {
    let atlas = 1;
    let constellation = 1;
    for (let i = 0; i < 100; i += 1) {
      atlas = atlasWheelScale(atlas, -1);
      constellation = constellationWheelZoom(constellation, -1);
    }
    expect([atlas, constellation]).toEqual([2.8, 3]);
    for (let i = 0; i < 100; i += 1) {
      atlas = atlasWheelScale(atlas, 1);
      constellation = constellationWheelZoom(constellation, 1);
    }
    expect([atlas, constellation]).toEqual([0.55, 0.3]);
  });
});
