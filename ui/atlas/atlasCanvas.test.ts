import { drawAtlasCanvas, type AtlasCanvasTarget, type AtlasContext } from "./atlasCanvas";
import type { AtlasEdge, AtlasNode, AtlasParticle } from "./atlasModel";
import type { AtlasMode } from "./atlasModes";
import type { AtlasScene } from "./atlasScene";
import { record } from "./testRecords";

interface Mark {
  op: "fill" | "stroke";
  color: string;
  alpha: number;
  width: number;
  /** A disc's radius, or a line's end. */
  r?: number;
  to?: [number, number];
  at: [number, number];
}

/** A 2-D context that records every fill and stroke with the state it was made in. */
class RecordingContext implements AtlasContext {
  globalAlpha = 1;
  fillStyle: string | CanvasGradient | CanvasPattern = "#000";
  strokeStyle: string | CanvasGradient | CanvasPattern = "#000";
  lineWidth = 1;
  lineCap: CanvasLineCap = "butt";
  marks: Mark[] = [];
  transforms: string[] = [];
  private shape: Pick<Mark, "r" | "to" | "at"> = { at: [0, 0] };
  setTransform(...args: unknown[]) {
    this.transforms.push(`set ${args.join(",")}`);
  }
  clearRect(...args: number[]) {
    this.transforms.push(`clear ${args.join(",")}`);
  }
  translate(x: number, y: number) {
    this.transforms.push(`translate ${x},${y}`);
  }
  scale(x: number, y: number) {
    this.transforms.push(`scale ${x},${y}`);
  }
  beginPath() {
    this.shape = { at: [0, 0] };
  }
  moveTo(x: number, y: number) {
    this.shape.at = [x, y];
  }
  lineTo(x: number, y: number) {
    this.shape.to = [x, y];
  }
  arc(x: number, y: number, r: number) {
    this.shape = { at: [x, y], r };
  }
  fill() {
    this.marks.push({ op: "fill", color: String(this.fillStyle), alpha: this.globalAlpha, width: 0, ...this.shape });
  }
  stroke() {
    this.marks.push({
      op: "stroke",
      color: String(this.strokeStyle),
      alpha: this.globalAlpha,
      width: this.lineWidth,
      ...this.shape,
    });
  }
}

function canvasWith(context: AtlasContext | null): AtlasCanvasTarget & { asked: number } {
  return {
    width: 300,
    height: 150,
    asked: 0,
    getContext() {
      this.asked += 1;
      return context;
    },
  };
}

const node = (path: string, domain: string, x: number, color = `#${domain.length}00`): AtlasNode => ({
  framework: record(path, { domain }),
  domain,
  color,
  x,
  y: 100,
});
const particle = (owner: AtlasNode, k: number): AtlasParticle => ({
  id: `${owner.framework.path}:${k}`,
  x: owner.x + k,
  y: owner.y,
  r: 2,
  color: owner.color,
  opacity: 0.5,
  domain: owner.domain,
});

const law = node("/law", "law", 100);
const tax = node("/tax", "finance", 200);
const poem = node("/poem", "arts", 300);
const nodes = [law, tax, poem];

function scene(changes: Partial<AtlasScene> = {}): AtlasScene {
  const edges: AtlasEdge[] = [
    { source: law, target: tax, active: true },
    { source: tax, target: poem, active: false },
    { source: poem, target: law, active: true },
  ];
  return {
    mode: "field",
    view: { scale: 1, x: 0, y: 0 },
    isolatedDomain: null,
    nodes,
    weights: [0.5, 0.2, 1],
    particles: nodes.flatMap((n) => [particle(n, 0), particle(n, 1)]),
    edges,
    edgeBudget: 110,
    traceSegments: [],
    highlighted: new Set(),
    ...changes,
  };
}

function draw(changes: Partial<AtlasScene> = {}, size = { width: 1400, height: 820 }) {
  const context = new RecordingContext();
  const canvas = canvasWith(context);
  const outcome = drawAtlasCanvas(canvas, size, 1.25, scene(changes));
  const lines = context.marks.filter((m) => m.to !== undefined);
  const discs = context.marks.filter((m) => m.r !== undefined);
  return { outcome, canvas, context, lines, discs };
}

describe("drawAtlasCanvas outcomes", () => {
  it.each([[{ width: 9, height: 400 }], [{ width: 400, height: 9.5 }], [{ width: 0, height: 0 }]])(
    "skips a viewport of %j and keeps the canvas as it was",
    (size) => {
      const context = new RecordingContext();
      const canvas = canvasWith(context);
      expect(drawAtlasCanvas(canvas, size, 1, scene())).toBe("too small");
      expect([canvas.width, canvas.height, canvas.asked, context.marks.length]).toEqual([300, 150, 0, 0]);
    },
  );

  it("reports a canvas without a 2-D context as unusable", () => {
    expect(drawAtlasCanvas(canvasWith(null), { width: 400, height: 300 }, 1, scene())).toBe("unusable");
  });

  it("sizes the backing store at the pixel ratio, then fits the world and applies the view", () => {
    const { outcome, canvas, context } = draw({ view: { scale: 2, x: 15, y: -5 } }, { width: 1001, height: 401 });
    expect(outcome).toBe("drawn");
    expect([canvas.width, canvas.height]).toEqual([1251, 501]);
    const k = 401 / 820;
    expect(context.transforms.slice(0, 6)).toEqual([
      "set 1.25,0,0,1.25,0,0",
      "clear 0,0,1001,401",
      `translate ${(1001 - 1400 * k) / 2},0`,
      `scale ${k},${k}`,
      "translate 15,-5",
      "scale 2,2",
    ]);
    expect(context.transforms.at(-1)).toBe("set 1,0,0,1,0,0");
    expect(context.globalAlpha).toBe(1);
    expect(context.lineCap).toBe("round");
  });
});

describe("drawAtlasCanvas order and budget", () => {
  it("draws edges, then trace strings, then particles, then items", () => {
    const { context } = draw({ traceSegments: [{ from: law, to: tax }] });
    const kinds: string[] = context.marks.map((m) =>
      m.to
        ? m.color === "#f8edcf"
          ? "trace"
          : "edge"
        : m.op === "stroke"
          ? "outline"
          : m.r === 2
            ? "particle"
            : "item",
    );
    const firstOf = (kind: string) => kinds.indexOf(kind);
    const lastOf = (kind: string) => kinds.lastIndexOf(kind);
    expect(lastOf("edge")).toBeLessThan(firstOf("trace"));
    expect(lastOf("trace")).toBeLessThan(firstOf("particle"));
    expect(lastOf("particle")).toBeLessThan(firstOf("item"));
    expect(kinds.filter((k) => k === "item")).toHaveLength(6);
    expect(kinds.filter((k) => k === "outline")).toHaveLength(3);
  });

  it("draws only the first edge-budget edges, inactive ones counted", () => {
    const { lines } = draw({ edgeBudget: 2 });
    expect(lines.map((l) => [l.at, l.to, l.alpha, l.width])).toEqual([
      [[100, 100], [200, 100], 0.16, 1.45],
      [[200, 100], [300, 100], 0.012, 0.55],
    ]);
    expect(lines.map((l) => l.color)).toEqual([law.color, tax.color]);
  });

  it.each<[AtlasMode, number, number]>([
    ["lineage", 0.3, 2.2],
    ["field", 0.16, 1.45],
    ["echo", 0.16, 1.45],
  ])("strokes active edges in %s mode at %f, %f wide", (mode, alpha, width) => {
    const [first] = draw({ mode }).lines;
    expect([first.alpha, first.width]).toEqual([alpha, width]);
  });

  it("grades the trace strings, the oldest the brightest and the thinnest", () => {
    const segments = Array.from({ length: 14 }, (_, k) => ({ from: nodes[k % 3], to: nodes[(k + 1) % 3] }));
    const traces = draw({ traceSegments: segments, edgeBudget: 0 }).lines;
    expect(traces).toHaveLength(14);
    traces.forEach((trace, k) => {
      expect(trace.color).toBe("#f8edcf");
      expect(trace.alpha).toBeCloseTo(Math.max(0.58, 0.96 - 0.035 * k), 9);
      expect(trace.width).toBeCloseTo(3.8 + 0.18 * Math.min(k, 4), 9);
    });
  });
});

describe("drawAtlasCanvas particles", () => {
  const particleDiscs = (changes: Partial<AtlasScene>) => draw(changes).discs.filter((d) => d.r! < 3);

  it.each<[string, Partial<AtlasScene>, number, number, number]>([
    ["field at scale 1", {}, 6, 2, 0.5],
    ["artifact mode dims", { mode: "artifact" }, 6, 2, 0.21],
    ["meaning mode dims", { mode: "meaning" }, 6, 2, 0.24],
    ["every second below 0.78", { view: { scale: 0.75, x: 0, y: 0 } }, 3, 2, 0.5],
    ["smaller below 0.72", { view: { scale: 0.7, x: 0, y: 0 } }, 3, 1.5, 0.5],
  ])("%s", (_name, changes, count, radius, alpha) => {
    const discs = particleDiscs(changes);
    expect(discs).toHaveLength(count);
    for (const disc of discs) {
      expect(disc.r).toBeCloseTo(radius, 9);
      expect(disc.alpha).toBeCloseTo(alpha, 9);
    }
  });

  it("draws none in lineage mode", () => {
    expect(particleDiscs({ mode: "lineage" })).toHaveLength(0);
  });

  it("fades particles outside the isolated domain to 0.05", () => {
    const discs = particleDiscs({ isolatedDomain: "law" });
    expect(discs.map((d) => d.alpha)).toEqual([0.5, 0.5, 0.05, 0.05, 0.05, 0.05]);
  });
});

describe("drawAtlasCanvas items", () => {
  /** halo, core and outline of each item: [radius, alpha] and the outline's [alpha, width]. */
  function items(changes: Partial<AtlasScene>) {
    const { context } = draw({ ...changes, particles: [], edges: [] });
    const marks = context.marks;
    return nodes.map((_, i) => {
      const [halo, core, outline] = marks.slice(i * 3, i * 3 + 3);
      return { halo: [halo.r, halo.alpha], core: [core.r, core.alpha], outline: [outline.alpha, outline.width] };
    });
  }

  it("draws plain items, and the highlighted one larger and brighter", () => {
    const [plain, lit] = items({ highlighted: new Set([tax]) });
    expect(plain).toEqual({ halo: [11.7, 0.045], core: [4.7, 0.88], outline: [0.34, 0.7] });
    expect(lit).toEqual({ halo: [14.5, 0.22], core: [7.5, 1], outline: [0.85, 1.8] });
  });

  it("sizes and lights items by their weight in meaning mode", () => {
    const [half, , full] = items({ mode: "meaning", highlighted: new Set([poem]) });
    expect(half.halo[0]).toBeCloseTo(11 + 23 * 0.5, 9);
    expect(half.halo[1]).toBeCloseTo(0.08 + 0.12 * 0.5, 9);
    expect(half.core[0]).toBeCloseTo(4.2 + 6.6 * 0.5, 9);
    expect(half.core[1]).toBeCloseTo(0.72 + 0.24 * 0.5, 9);
    expect(full.core[0]).toBeCloseTo(4.2 + 6.6 + 2.4, 9);
    expect(full.core[1]).toBe(1);
  });

  it("fades items outside the isolated domain, even when highlighted", () => {
    const [inside, outside] = items({ isolatedDomain: "law", highlighted: new Set([tax]) });
    expect(inside.core[1]).toBe(0.88);
    expect(outside).toEqual({ halo: [14.5, 0.012], core: [7.5, 0.13], outline: [0.05, 1.8] });
  });
});
