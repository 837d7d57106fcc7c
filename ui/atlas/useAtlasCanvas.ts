import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { drawAtlasCanvas } from "./atlasCanvas";
import type { AtlasScene } from "./atlasScene";
import { atlasPixelRatio } from "./atlasView";

/**
 * Draws the scene on the canvas whenever it changes, when the viewport's size changes and when the
 * device pixel ratio changes. A viewport too small to draw in skips that draw and keeps the canvas;
 * only a canvas without a 2-D context gives it up, for as long as the page stays mounted.
 */
export function useAtlasCanvas(
  viewport: RefObject<HTMLElement | null>,
  canvas: RefObject<HTMLCanvasElement | null>,
  scene: AtlasScene | null,
  enabled: boolean,
): { canvasUsable: boolean } {
  const [canvasUsable, setCanvasUsable] = useState(true);
  const redraw = useRef<() => void>(() => {});

  useLayoutEffect(() => {
    redraw.current = () => {
      const box = viewport.current;
      const target = canvas.current;
      if (!enabled || !scene || !box || !target) return;
      const size = { width: box.clientWidth, height: box.clientHeight };
      if (drawAtlasCanvas(target, size, atlasPixelRatio(), scene) === "unusable") setCanvasUsable(false);
    };
    redraw.current();
  }, [viewport, canvas, scene, enabled]);

  useEffect(() => {
    const box = viewport.current;
    if (!enabled || !box) return;
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(() => redraw.current()) : null;
    observer?.observe(box);
    let ratioQuery: MediaQueryList | null = null;
    const onRatio = () => {
      redraw.current();
      watchRatio();
    };
    const watchRatio = () => {
      ratioQuery?.removeEventListener("change", onRatio);
      ratioQuery =
        typeof matchMedia === "function" ? matchMedia(`(resolution: ${globalThis.devicePixelRatio || 1}dppx)`) : null;
      ratioQuery?.addEventListener("change", onRatio);
    };
    watchRatio();
    return () => {
      observer?.disconnect();
      ratioQuery?.removeEventListener("change", onRatio);
    };
  }, [viewport, enabled]);

  return { canvasUsable };
}
