import { createSaveScheduler } from "./saveScheduler";

describe("createSaveScheduler", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("saves once, the delay after the first of a burst of changes", () => {
    const save = vi.fn();
    const scheduler = createSaveScheduler(350, save);
    scheduler.request();
    vi.advanceTimersByTime(200);
    scheduler.request();
    vi.advanceTimersByTime(149);
    expect(save).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(save).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(save).toHaveBeenCalledTimes(1);
  });

  it("keeps saving while changes never pause", () => {
    const save = vi.fn();
    const scheduler = createSaveScheduler(350, save);
    for (let elapsed = 0; elapsed < 3500; elapsed += 100) {
      scheduler.request();
      vi.advanceTimersByTime(100);
    }
    // One save per 350 ms window (each window starts at the next change after a save).
    expect(save.mock.calls.length).toBeGreaterThanOrEqual(8);
  });

  it("drops a pending save when cancelled, and can be used again", () => {
    const save = vi.fn();
    const scheduler = createSaveScheduler(350, save);
    scheduler.request();
    scheduler.cancel();
    vi.advanceTimersByTime(1000);
    expect(save).not.toHaveBeenCalled();
    scheduler.request();
    vi.advanceTimersByTime(350);
    expect(save).toHaveBeenCalledTimes(1);
  });
});
