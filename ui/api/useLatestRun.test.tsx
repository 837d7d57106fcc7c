import { renderHook } from "@testing-library/react";
import { useLatestRun } from "./useLatestRun";

describe("useLatestRun", () => {
  it("lets only the newest run through, until it is dropped", () => {
    const { result } = renderHook(() => useLatestRun());
    const first = result.current.begin();
    const second = result.current.begin();
    expect([first(), second()]).toEqual([false, true]);
    result.current.drop();
    expect(second()).toBe(false);
    expect(result.current.begin()()).toBe(true);
  });

  it("lets no run through once the component is gone, and stays the same object", () => {
    const { result, rerender, unmount } = renderHook(() => useLatestRun());
    const guard = result.current;
    rerender();
    expect(result.current).toBe(guard);
    const run = guard.begin();
    expect(guard.mounted()).toBe(true);
    unmount();
    expect([run(), guard.mounted()]).toEqual([false, false]);
  });
});
