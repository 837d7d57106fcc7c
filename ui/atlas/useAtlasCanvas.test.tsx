import { act, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AtlasScene } from "./atlasScene";
import { useAtlasCanvas } from "./useAtlasCanvas";

const drawn: { width: number; ratio: number }[] = [];
vi.mock("./atlasCanvas", () => ({
  drawAtlasCanvas: (_canvas: unknown, size: { width: number }, ratio: number) => {
    drawn.push({ width: size.width, ratio });
    return "drawn";
  },
}));

// A ratio query whose change the test announces, as the browser does when the window moves to a
// screen of another density.
function installRatioQueries() {
  const listeners = new Set<() => void>();
  vi.stubGlobal("matchMedia", () => ({
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  }));
  return {
    announce() {
      for (const listener of [...listeners]) listener();
    },
    count: () => listeners.size,
  };
}

function Probe({ scene }: { scene: AtlasScene }) {
  const viewport = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  useAtlasCanvas(viewport, canvas, scene, true);
  return (
    <div ref={viewport}>
      <canvas ref={canvas} />
    </div>
  );
}

afterEach(() => {
  drawn.length = 0;
  vi.unstubAllGlobals();
});

describe("useAtlasCanvas", () => {
  it("draws again at the new pixel ratio when the ratio changes, and keeps watching", () => {
    const queries = installRatioQueries();
    vi.stubGlobal("devicePixelRatio", 1);
    const view = render(<Probe scene={{} as AtlasScene} />);
    expect(drawn.map((d) => d.ratio)).toEqual([1]);

    vi.stubGlobal("devicePixelRatio", 2);
    act(() => queries.announce());
    expect(drawn.at(-1)?.ratio).toBe(1.5);

    vi.stubGlobal("devicePixelRatio", 1);
    act(() => queries.announce());
    expect(drawn.at(-1)?.ratio).toBe(1);
    // One query is watched at a time, and none once the page is gone.
    expect(queries.count()).toBe(1);
    view.unmount();
    expect(queries.count()).toBe(0);
  });
});
