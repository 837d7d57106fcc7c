// Readers of the members of records that come from the server. A member of the wrong type counts
// as absent, so no NaN, no missing text and no foreign value reaches a layout or a label.

type Loose = Readonly<Record<string, unknown>>;

function memberOf(record: unknown, key: string): unknown {
  if (record === null || typeof record !== "object") return undefined;
  return (record as Loose)[key];
}

/** The member when it is a text; undefined otherwise. */
export function textMember(record: unknown, key: string): string | undefined {
  const value = memberOf(record, key);
  return typeof value === "string" ? value : undefined;
}

/** The member when it is a finite number; undefined otherwise. */
export function numberMember(record: unknown, key: string): number | undefined {
  const value = memberOf(record, key);
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

/** The number of entries of a list member; 0 when it is no list. */
export function listLength(record: unknown, key: string): number {
  const value = memberOf(record, key);
  return Array.isArray(value) ? value.length : 0;
}

/** The member when it is an object (not a list); undefined otherwise. */
export function objectMember(record: unknown, key: string): Loose | undefined {
  const value = memberOf(record, key);
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Loose) : undefined;
}

/** The first of the members that is a non-empty text. */
export function firstNonEmptyText(record: unknown, keys: readonly string[]): string | undefined {
  for (const key of keys) {
    const value = textMember(record, key);
    if (value) return value;
  }
  return undefined;
}

export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

export const underscoresAsBlanks = (text: string): string => text.replaceAll("_", " ");
