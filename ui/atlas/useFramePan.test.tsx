import { act, renderHook } from "@testing-library/react";
import { useState } from "react";
import type { AtlasView } from "./atlasView";
import { useFramePan } from "./useFramePan";

describe("useFramePan", () => {
  let frames: FrameRequestCallback[];
  beforeEach(() => {
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal("cancelAnimationFrame", vi.fn());
  });
  afterEach(() => vi.unstubAllGlobals());

  function setup() {
    const changes: AtlasView[] = [];
    const hook = renderHook(() => {
      const [view, setView] = useState<AtlasView>({ scale: 1.5, x: 10, y: 20 });
      const pan = useFramePan(view, (next) => {
        changes.push(next);
        setView(next);
      });
      return { view, pan };
    });
    return { hook, changes };
  }

  it("coalesces the movements of a frame into one view change, the latest", () => {
    const { hook, changes } = setup();
    act(() => hook.result.current.pan.start(100, 100));
    act(() => {
      hook.result.current.pan.move(110, 105);
      hook.result.current.pan.move(130, 90);
      hook.result.current.pan.move(140, 80);
    });
    expect(frames).toHaveLength(1);
    expect(changes).toEqual([]);
    act(() => frames.shift()!(0));
    expect(changes).toEqual([{ scale: 1.5, x: 50, y: 0 }]);
    expect(hook.result.current.view).toEqual({ scale: 1.5, x: 50, y: 0 });
  });

  it("ignores movements without a drag, and stops following after the release", () => {
    const { hook, changes } = setup();
    expect(hook.result.current.pan.move(5, 5)).toBe(false);
    act(() => hook.result.current.pan.start(0, 0));
    act(() => void hook.result.current.pan.move(3, 4));
    act(() => frames.shift()!(0));
    act(() => hook.result.current.pan.end());
    expect(hook.result.current.pan.move(50, 50)).toBe(false);
    expect(frames).toHaveLength(0);
    expect(changes).toEqual([{ scale: 1.5, x: 13, y: 24 }]);
  });

  it("cancels an outstanding frame when the page goes", () => {
    const { hook } = setup();
    act(() => hook.result.current.pan.start(0, 0));
    act(() => void hook.result.current.pan.move(1, 1));
    hook.unmount();
    expect(cancelAnimationFrame).toHaveBeenCalledTimes(1);
  });
});
