import { useCallback, useEffect, useRef } from "react";
import { flushSync } from "react-dom";
import type { AtlasView } from "./atlasView";

interface Drag {
  pointerX: number;
  pointerY: number;
  viewX: number;
  viewY: number;
}

/**
 * Pan by dragging: the offset follows the pointer's travel in CSS pixels, and pointer movements
 * are coalesced into one view change per animation frame, drawn within that frame.
 */
export function useFramePan(view: AtlasView, setView: (view: AtlasView) => void) {
  const drag = useRef<Drag | null>(null);
  const pending = useRef<AtlasView | null>(null);
  const frame = useRef<number | null>(null);
  const latestView = useRef(view);
  latestView.current = view;

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
    },
    [],
  );

  const start = useCallback((pointerX: number, pointerY: number) => {
    const { x, y } = latestView.current;
    drag.current = { pointerX, pointerY, viewX: x, viewY: y };
  }, []);

  /** True while a drag is on (the movement then belongs to it). */
  const move = useCallback(
    (pointerX: number, pointerY: number): boolean => {
      const active = drag.current;
      if (!active) return false;
      pending.current = {
        scale: latestView.current.scale,
        x: active.viewX + (pointerX - active.pointerX),
        y: active.viewY + (pointerY - active.pointerY),
      };
      if (frame.current === null) {
        frame.current = requestAnimationFrame(() => {
          frame.current = null;
          const next = pending.current;
          pending.current = null;
          if (next) flushSync(() => setView(next));
        });
      }
      return true;
    },
    [setView],
  );

  const end = useCallback(() => {
    drag.current = null;
  }, []);

  return { start, move, end, dragging: () => drag.current !== null };
}
