import { autoLockMinutesUsed, autoLockPeriodMs, startIdleTimer } from "./idleLock";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("auto-lock period", () => {
  it.each([
    [10, 10],
    [1, 1],
    [0, 1],
    [-5, 1],
    [2.5, 2.5],
    [undefined, 1],
    [Number.NaN, 1],
  ])("%s minutes wait %s minutes", (configured, used) => {
    expect(autoLockMinutesUsed(configured)).toBe(used);
    expect(autoLockPeriodMs(configured)).toBe(used * 60_000);
  });
});

describe("startIdleTimer", () => {
  it("fires once after the full period without input", () => {
    const onIdle = vi.fn();
    startIdleTimer(window, 60_000, onIdle);
    vi.advanceTimersByTime(59_999);
    expect(onIdle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onIdle).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(10 * 60_000);
    expect(onIdle).toHaveBeenCalledTimes(1);
  });

  it.each(["pointerdown", "keydown", "mousemove", "touchstart", "scroll"])(
    "starts again with the full period on window %s",
    (name) => {
      const onIdle = vi.fn();
      startIdleTimer(window, 60_000, onIdle);
      vi.advanceTimersByTime(50_000);
      window.dispatchEvent(new Event(name));
      vi.advanceTimersByTime(59_000);
      expect(onIdle).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1_000);
      expect(onIdle).toHaveBeenCalledTimes(1);
    },
  );

  it("ignores input that is not on the list, and input on inner elements that does not reach the window", () => {
    const onIdle = vi.fn();
    startIdleTimer(window, 60_000, onIdle);
    vi.advanceTimersByTime(30_000);
    window.dispatchEvent(new Event("click"));
    document.body.dispatchEvent(new Event("scroll", { bubbles: false }));
    vi.advanceTimersByTime(30_000);
    expect(onIdle).toHaveBeenCalledTimes(1);
  });

  it("does nothing once disarmed, and input no longer re-arms it", () => {
    const onIdle = vi.fn();
    const disarm = startIdleTimer(window, 60_000, onIdle);
    disarm();
    window.dispatchEvent(new Event("keydown"));
    vi.advanceTimersByTime(5 * 60_000);
    expect(onIdle).not.toHaveBeenCalled();
  });

  it("waits out a period longer than a browser timer can hold", () => {
    const onIdle = vi.fn();
    const period = 40 * 24 * 60 * 60_000; // 40 days
    startIdleTimer(window, period, onIdle);
    vi.advanceTimersByTime(2 ** 31);
    expect(onIdle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(period - 2 ** 31);
    expect(onIdle).toHaveBeenCalledTimes(1);
  });
});
