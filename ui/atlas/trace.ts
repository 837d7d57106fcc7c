// The trace of visited items that both map pages keep: oldest first, no repeats, capped.

export const ATLAS_TRACE_CAP = 14;
export const CONSTELLATION_TRACE_CAP = 12;

/**
 * Appends the paths in order. Empty entries are dropped; a path that is already last is skipped,
 * any other is moved to the end. Only the last `cap` entries are kept.
 */
export function pushTraceEntries(
  trace: readonly string[],
  paths: readonly (string | null | undefined)[],
  cap: number,
): readonly string[] {
  const wanted = paths.filter((path): path is string => typeof path === "string" && path !== "");
  if (wanted.length === 0) return trace;
  const next = [...trace];
  for (const path of wanted) {
    if (next[next.length - 1] === path) continue;
    const earlier = next.indexOf(path);
    if (earlier >= 0) next.splice(earlier, 1);
    next.push(path);
  }
  return next.length > cap ? next.slice(next.length - cap) : next;
}

/** The Atlas page's trace: the last 14 items visited. */
export const pushTrace = (trace: readonly string[], ...paths: (string | null | undefined)[]) =>
  pushTraceEntries(trace, paths, ATLAS_TRACE_CAP);

/** The Mapping page's trace: the last 12 items visited. */
export const pushConstellationTrace = (trace: readonly string[], ...paths: (string | null | undefined)[]) =>
  pushTraceEntries(trace, paths, CONSTELLATION_TRACE_CAP);

/** Consecutive pairs of the trace whose two ends are both on the map, as (from, to), in order. */
export function tracePairs<T>(trace: readonly string[], placed: ReadonlyMap<string, T>): { from: T; to: T }[] {
  const pairs: { from: T; to: T }[] = [];
  for (let i = 1; i < trace.length; i += 1) {
    const from = placed.get(trace[i - 1]);
    const to = placed.get(trace[i]);
    if (from !== undefined && to !== undefined) pairs.push({ from, to });
  }
  return pairs;
}

/** The traced path the detail pane highlights: the last entry. */
export const lastTraceEntry = (trace: readonly string[]): string | null =>
  trace.length > 0 ? trace[trace.length - 1] : null;
