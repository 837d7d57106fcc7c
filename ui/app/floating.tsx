// Components that float over every path (the Archivist bubble belongs here). They are drawn
// beside the routes, inside the router and outside every page's error boundary, so they stay on a
// path that matches no route and while a page shows its recovery panel. One line each.
import type { ComponentType } from "react";
import { ArchivistBubble } from "../archivist";

export const FLOATING_COMPONENTS: readonly ComponentType[] = [ArchivistBubble];

export function FloatingLayer({ components }: { components: readonly ComponentType[] }) {
  return (
    <>
      {components.map((Floating, index) => (
        <Floating key={index} />
      ))}
    </>
  );
}
