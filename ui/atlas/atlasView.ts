// The one mapping between the Atlas's world and the screen, used by the canvas, the overlay and
// the hit test alike: the world box fitted into the viewport keeping its aspect, then the view.
import { ATLAS_WORLD, inFocus, type AtlasNode, type AtlasPoint } from "./atlasModel";
import { clamp } from "./recordFields";

export interface AtlasView {
  scale: number;
  x: number;
  y: number;
}

export interface ViewportSize {
  width: number;
  height: number;
}

export const INITIAL_ATLAS_VIEW: AtlasView = Object.freeze({ scale: 1, x: 0, y: 0 });
export const ATLAS_ZOOM_RANGE = Object.freeze({ min: 0.55, max: 2.8 });
export const CONSTELLATION_ZOOM_RANGE = Object.freeze({ min: 0.3, max: 3 });

export interface AtlasFit {
  /** Screen pixels per box unit. */
  k: number;
  left: number;
  top: number;
}

export function atlasFit(size: ViewportSize): AtlasFit {
  const k = Math.min(size.width / ATLAS_WORLD.width, size.height / ATLAS_WORLD.height);
  return { k, left: (size.width - ATLAS_WORLD.width * k) / 2, top: (size.height - ATLAS_WORLD.height * k) / 2 };
}

export function worldToScreen(point: AtlasPoint, size: ViewportSize, view: AtlasView): AtlasPoint {
  const { k, left, top } = atlasFit(size);
  return { x: left + k * (view.x + point.x * view.scale), y: top + k * (view.y + point.y * view.scale) };
}

export function screenToWorld(point: AtlasPoint, size: ViewportSize, view: AtlasView): AtlasPoint {
  const { k, left, top } = atlasFit(size);
  return { x: ((point.x - left) / k - view.x) / view.scale, y: ((point.y - top) / k - view.y) / view.scale };
}

/** The nearest item in focus strictly within max(10, 16 / scale) world units; ties go to the earlier. */
export function atlasHitTest(
  pointer: AtlasPoint,
  size: ViewportSize,
  view: AtlasView,
  nodes: readonly AtlasNode[],
  isolatedDomain: string | null,
): AtlasNode | null {
  if (size.width <= 0 || size.height <= 0) return null;
  const world = screenToWorld(pointer, size, view);
  const radius = Math.max(10, 16 / view.scale);
  let best: AtlasNode | null = null;
  let bestDistance = radius * radius;
  for (const node of nodes) {
    if (!inFocus(node.domain, isolatedDomain)) continue;
    const dx = node.x - world.x;
    const dy = node.y - world.y;
    const distance = dx * dx + dy * dy;
    if (distance < bestDistance) {
      best = node;
      bestDistance = distance;
    }
  }
  return best;
}

/** Device pixels per CSS pixel for the canvas: the device's ratio, kept within 1..1.5. */
export function atlasPixelRatio(deviceRatio: number | undefined = globalThis.devicePixelRatio): number {
  return clamp(typeof deviceRatio === "number" && Number.isFinite(deviceRatio) ? deviceRatio : 1, 1, 1.5);
}

/** One wheel step on the Atlas: out for a positive vertical delta, in otherwise. */
export function atlasWheelScale(scale: number, deltaY: number): number {
  return clamp(scale * (deltaY > 0 ? 0.9 : 1.1), ATLAS_ZOOM_RANGE.min, ATLAS_ZOOM_RANGE.max);
}

/** One wheel step on the Mapping page: in for a negative vertical delta, out otherwise. */
export function constellationWheelZoom(zoom: number, deltaY: number): number {
  return clamp(zoom * (deltaY < 0 ? 1.1 : 0.9), CONSTELLATION_ZOOM_RANGE.min, CONSTELLATION_ZOOM_RANGE.max);
}
