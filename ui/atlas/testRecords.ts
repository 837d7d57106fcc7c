// Small record builders for the atlas tests.
import type { FrameworkRecord } from "../api";

export function record(path: string, fields: Partial<FrameworkRecord> | Record<string, unknown> = {}): FrameworkRecord {
  return { path, title: `Title of ${path}`, ...fields } as FrameworkRecord;
}

/** `count` records in each of the domains, interleaved in order of the domains. */
export function recordsInDomains(counts: Record<string, number>): FrameworkRecord[] {
  const out: FrameworkRecord[] = [];
  for (const [domain, count] of Object.entries(counts)) {
    for (let i = 0; i < count; i += 1) out.push(record(`/archive/${domain}/${i}.txt`, { domain }));
  }
  return out;
}
