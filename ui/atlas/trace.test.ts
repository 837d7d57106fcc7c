import { lastTraceEntry, pushConstellationTrace, pushTrace, pushTraceEntries, tracePairs } from "./trace";

describe("the trace rule", () => {
  it.each([
    ["A, B, A leaves [B, A]", [["A"], ["B"], ["A"]], ["B", "A"]],
    ["the same item twice is one entry", [["A"], ["A"]], ["A"]],
    ["empty entries are dropped", [["A"], ["", null, undefined]], ["A"]],
    ["a related pick appends the selection, then the pick", [["A"], ["B"], ["A", "R"]], ["B", "A", "R"]],
    ["the selection already last is not repeated", [["S"], ["S", "R"]], ["S", "R"]],
  ])("%s", (_name, steps, trace) => {
    let current: readonly string[] = [];
    for (const step of steps) current = pushTrace(current, ...step);
    expect(current).toEqual(trace);
  });

  it("gives back the same trace when nothing is added", () => {
    const trace = ["A", "B"];
    expect(pushTrace(trace, "")).toBe(trace);
    expect(pushTrace(trace, "B")).toEqual(trace);
  });

  it.each([
    [pushTrace, 14],
    [pushConstellationTrace, 12],
  ])("keeps the last entries up to its cap (%#)", (push, cap) => {
    let trace: readonly string[] = [];
    for (let i = 0; i <= cap; i += 1) trace = push(trace, `item-${i}`);
    expect(trace).toHaveLength(cap);
    expect(trace[0]).toBe("item-1");
    expect(lastTraceEntry(trace)).toBe(`item-${cap}`);
  });

  it("caps with any limit", () => {
    expect(pushTraceEntries(["a", "b", "c"], ["d", "a"], 3)).toEqual(["c", "d", "a"]);
  });

  it("links consecutive entries that are both placed", () => {
    const placed = new Map([
      ["A", 1],
      ["B", 2],
      ["C", 3],
    ]);
    expect(tracePairs(["A", "B", "X", "C", "A"], placed)).toEqual([
      { from: 1, to: 2 },
      { from: 3, to: 1 },
    ]);
    expect(lastTraceEntry([])).toBeNull();
  });
});
