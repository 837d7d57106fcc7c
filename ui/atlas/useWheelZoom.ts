// Wheel zoom over a map, for both map pages.
import { useEffect, useRef, type RefObject } from "react";

/** Whether the pointer is over one of the panels laid over a map, which keep the wheel to themselves. */
export const inPanel = (target: EventTarget | null) =>
  target instanceof Element && target.closest("[data-map-panel]") !== null;

/**
 * Zooms by the wheel over the element, except over its panels. The listener is the element's own,
 * so that it may cancel the page's scrolling; it is attached again when `shown` changes.
 */
export function useWheelZoom(element: RefObject<HTMLElement | null>, zoom: (deltaY: number) => void, shown = true) {
  const latestZoom = useRef(zoom);
  latestZoom.current = zoom;
  useEffect(() => {
    const target = element.current;
    if (!target) return;
    const onWheel = (event: WheelEvent) => {
      if (inPanel(event.target)) return;
      event.preventDefault();
      latestZoom.current(event.deltaY);
    };
    target.addEventListener("wheel", onWheel, { passive: false });
    return () => target.removeEventListener("wheel", onWheel);
  }, [element, shown]);
}
