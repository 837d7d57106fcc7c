// The Atlas's bitmap layer: edges, trace strings, particles and items in one pass on a 2-D context.
import { inFocus } from "./atlasModel";
import type { AtlasScene } from "./atlasScene";
import { atlasFit, type ViewportSize } from "./atlasView";

export type AtlasContext = Pick<
  CanvasRenderingContext2D,
  | "globalAlpha"
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "lineCap"
  | "setTransform"
  | "clearRect"
  | "translate"
  | "scale"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "arc"
  | "fill"
  | "stroke"
>;

export interface AtlasCanvasTarget {
  width: number;
  height: number;
  getContext(kind: "2d", options: { alpha: boolean; willReadFrequently?: boolean }): AtlasContext | null;
}

/** "too small" skips one draw and keeps the canvas; only "unusable" (no 2-D context) is final. */
export type AtlasDrawOutcome = "drawn" | "too small" | "unusable";

export const MIN_CANVAS_VIEWPORT = 10;
export const TRACE_COLOR = "#f8edcf";
export const OUTLINE_COLOR = "#f8fafc";
const TAU = Math.PI * 2;

/** Sets styles only when they change: colour parsing is a large share of a frame's work. */
class Pen {
  private fill = "";
  private stroke = "";
  private alpha = -1;
  private width = -1;
  constructor(private readonly context: AtlasContext) {}
  fillColor(color: string) {
    if (color !== this.fill) this.context.fillStyle = this.fill = color;
  }
  strokeColor(color: string) {
    if (color !== this.stroke) this.context.strokeStyle = this.stroke = color;
  }
  opacity(alpha: number) {
    if (alpha !== this.alpha) this.context.globalAlpha = this.alpha = alpha;
  }
  lineWidth(width: number) {
    if (width !== this.width) this.context.lineWidth = this.width = width;
  }
}

function disc(context: AtlasContext, x: number, y: number, r: number) {
  context.beginPath();
  context.arc(x, y, r, 0, TAU);
}

function line(context: AtlasContext, x1: number, y1: number, x2: number, y2: number) {
  context.beginPath();
  context.moveTo(x1, y1);
  context.lineTo(x2, y2);
  context.stroke();
}

function drawEdges(context: AtlasContext, pen: Pen, scene: AtlasScene) {
  const lineage = scene.mode === "lineage";
  const count = Math.min(scene.edgeBudget, scene.edges.length);
  for (let i = 0; i < count; i += 1) {
    const { source, target, active } = scene.edges[i];
    pen.strokeColor(source.color);
    pen.opacity(active ? (lineage ? 0.3 : 0.16) : 0.012);
    pen.lineWidth(active ? (lineage ? 2.2 : 1.45) : 0.55);
    line(context, source.x, source.y, target.x, target.y);
  }
}

function drawTraces(context: AtlasContext, pen: Pen, scene: AtlasScene) {
  scene.traceSegments.forEach(({ from, to }, k) => {
    pen.strokeColor(TRACE_COLOR);
    pen.opacity(Math.max(0.58, 0.96 - 0.035 * k));
    pen.lineWidth(3.8 + 0.18 * Math.min(k, 4));
    line(context, from.x, from.y, to.x, to.y);
  });
}

function drawParticles(context: AtlasContext, pen: Pen, scene: AtlasScene) {
  const { scale } = scene.view;
  const step = scale < 0.78 ? 2 : 1;
  const shrink = scale < 0.72 ? 0.75 : 1;
  const dim = scene.mode === "artifact" ? 0.42 : scene.mode === "meaning" ? 0.48 : 1;
  for (let i = 0; i < scene.particles.length; i += step) {
    const particle = scene.particles[i];
    pen.fillColor(particle.color);
    pen.opacity(inFocus(particle.domain, scene.isolatedDomain) ? particle.opacity * dim : 0.05);
    disc(context, particle.x, particle.y, Math.max(0.7, particle.r * shrink));
    context.fill();
  }
}

function drawItems(context: AtlasContext, pen: Pen, scene: AtlasScene) {
  const meaning = scene.mode === "meaning";
  pen.strokeColor(OUTLINE_COLOR);
  scene.nodes.forEach((node, index) => {
    const focus = inFocus(node.domain, scene.isolatedDomain);
    const lit = scene.highlighted.has(node);
    const w = scene.weights[index] ?? 0.2;
    const core = meaning ? 4.2 + 6.6 * w + (lit ? 2.4 : 0) : lit ? 7.5 : 4.7;
    const halo = meaning ? 11 + 23 * w : core + 7;
    pen.fillColor(node.color);
    pen.opacity(!focus ? 0.012 : lit ? 0.22 : meaning ? 0.08 + 0.12 * w : 0.045);
    disc(context, node.x, node.y, halo);
    context.fill();
    pen.opacity(!focus ? 0.13 : lit ? 1 : meaning ? 0.72 + 0.24 * w : 0.88);
    disc(context, node.x, node.y, core);
    context.fill();
    pen.opacity(!focus ? 0.05 : lit ? 0.85 : 0.34);
    pen.lineWidth(lit ? 1.8 : 0.7);
    context.stroke();
  });
}

/**
 * Draws the scene on the canvas sized to the viewport at the pixel ratio. A viewport under 10 CSS
 * pixels either way is skipped ("too small"); a canvas without a 2-D context is "unusable".
 */
export function drawAtlasCanvas(
  canvas: AtlasCanvasTarget,
  size: ViewportSize,
  ratio: number,
  scene: AtlasScene,
): AtlasDrawOutcome {
  if (size.width < MIN_CANVAS_VIEWPORT || size.height < MIN_CANVAS_VIEWPORT) return "too small";
  const backingWidth = Math.max(1, Math.floor(size.width * ratio));
  const backingHeight = Math.max(1, Math.floor(size.height * ratio));
  // Assigning a size reallocates the backing store, so only a new size is assigned; the clear
  // below empties it either way.
  if (canvas.width !== backingWidth) canvas.width = backingWidth;
  if (canvas.height !== backingHeight) canvas.height = backingHeight;
  const context = canvas.getContext("2d", { alpha: true, willReadFrequently: true });
  if (!context) return "unusable";

  const { k, left, top } = atlasFit(size);
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.globalAlpha = 1;
  context.clearRect(0, 0, size.width, size.height);
  context.translate(left, top);
  context.scale(k, k);
  context.translate(scene.view.x, scene.view.y);
  context.scale(scene.view.scale, scene.view.scale);
  context.lineCap = "round";

  const pen = new Pen(context);
  drawEdges(context, pen, scene);
  drawTraces(context, pen, scene);
  if (scene.mode !== "lineage") drawParticles(context, pen, scene);
  drawItems(context, pen, scene);

  context.setTransform(1, 0, 0, 1, 0, 0);
  context.globalAlpha = 1;
  return "drawn";
}
