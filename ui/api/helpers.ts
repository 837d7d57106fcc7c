// Small pieces of data handling that several pages share.
import { getFrameworkDetail, openPath, revealPath } from "./endpoints";
import { TIMELINE_DATE_FIELDS, type FrameworkRecord, type TimelineDateField } from "./records";

// The ISO 8601 extended forms: a year, year-month or a date, each optionally followed by "T" and
// hours:minutes with optional seconds and fraction, and an optional zone. Date-only texts count as
// midnight UTC and date-times without a zone as local time, which is how Date.parse reads these forms.
const ISO_DATE = /^\d{4}(?:-\d{2}(?:-\d{2})?)?(?:T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:\d{2})?)?$/;

/** Milliseconds since 1970 for an ISO 8601 text, or null when it is no such date. */
export function parseIsoDate(text: string): number | null {
  if (!ISO_DATE.test(text)) return null;
  const time = plainIsoTime(text) ?? Date.parse(text);
  return Number.isNaN(time) ? null : time;
}

const digitsAt = (text: string, start: number, count: number): number => {
  let value = 0;
  for (let index = start; index < start + count; index += 1) value = value * 10 + text.charCodeAt(index) - 48;
  return value;
};

/**
 * The time of a full date, alone or with a time in UTC or at an offset, worked out without the
 * general parser; null leaves the text to it: shorter dates with a time, local times, a fraction
 * other than milliseconds, and fields out of the plain ranges (days past the 28th included).
 */
function plainIsoTime(text: string): number | null {
  const timeAt = text.indexOf("T");
  if (timeAt >= 0 && timeAt !== 10) return null;
  const dateLength = timeAt < 0 ? text.length : timeAt;
  const year = digitsAt(text, 0, 4);
  const month = dateLength >= 7 ? digitsAt(text, 5, 2) : 1;
  const day = dateLength >= 10 ? digitsAt(text, 8, 2) : 1;
  if (year < 100 || month < 1 || month > 12 || day < 1 || day > 28) return null;
  if (timeAt < 0) return Date.UTC(year, month - 1, day);
  const hour = digitsAt(text, 11, 2);
  const minute = digitsAt(text, 14, 2);
  let second = 0;
  let millisecond = 0;
  let at = 16;
  if (text[at] === ":") {
    second = digitsAt(text, at + 1, 2);
    at += 3;
    if (text[at] === ".") {
      if (text.length - at < 4 || isDigitAt(text, at + 4)) return null;
      millisecond = digitsAt(text, at + 1, 3);
      at += 4;
    }
  }
  if (hour > 23 || minute > 59 || second > 59 || at === text.length) return null;
  let offset = 0;
  if (text[at] !== "Z") {
    const offsetHours = digitsAt(text, at + 1, 2);
    const offsetMinutes = digitsAt(text, at + 4, 2);
    if (offsetHours > 23 || offsetMinutes > 59) return null;
    offset = (text[at] === "-" ? -1 : 1) * (offsetHours * 60 + offsetMinutes) * 60_000;
  }
  return Date.UTC(year, month - 1, day, hour, minute, second, millisecond) - offset;
}

const isDigitAt = (text: string, index: number): boolean => {
  const code = text.charCodeAt(index);
  return code >= 48 && code <= 57;
};

/** The date text that places an item on the timeline, with its time. */
export interface TimelineAnchorSource {
  field: TimelineDateField;
  text: string;
  /** Milliseconds since 1970. */
  time: number;
  /** The text is a date (or year, or month) without a time of day, read as midnight UTC. */
  dateOnly: boolean;
}

/** The first of the item's eleven date fields that holds a parseable date, or null when none does. */
export function timelineAnchorSource(item: Partial<FrameworkRecord> | null | undefined): TimelineAnchorSource | null {
  if (!item) return null;
  const fields = item as Record<string, unknown>;
  for (const field of TIMELINE_DATE_FIELDS) {
    const value = fields[field];
    if (typeof value !== "string" || value === "") continue;
    const time = parseIsoDate(value);
    if (time !== null) return { field, text: value, time, dateOnly: !value.includes("T") };
  }
  return null;
}

/** The time of the item's anchoring date text; 0 when it has none. */
export function timelineAnchor(item: Partial<FrameworkRecord> | null | undefined): number {
  return timelineAnchorSource(item)?.time ?? 0;
}

export async function openPathQuietly(path: string | null | undefined): Promise<void> {
  if (!path) return;
  try {
    await openPath(path);
  } catch {
    // Opening a file is best effort; the page shows nothing.
  }
}

export async function revealPathQuietly(path: string | null | undefined): Promise<void> {
  if (!path) return;
  try {
    await revealPath(path);
  } catch {
    // Revealing a file is best effort; the page shows nothing.
  }
}

export async function copyTextQuietly(text: string | null | undefined): Promise<void> {
  if (!text) return;
  const clipboard = (globalThis as { navigator?: { clipboard?: Clipboard } }).navigator?.clipboard;
  if (!clipboard || typeof clipboard.writeText !== "function") return;
  try {
    await clipboard.writeText(text);
  } catch {
    // A refused clipboard write is not reported.
  }
}

/** An item record, or its path. */
export type ItemRef = string | Pick<FrameworkRecord, "path">;

function itemPath(item: ItemRef): string {
  return typeof item === "string" ? item : item.path;
}

/** Looks up the item's working copy and opens it; either request's failure rejects. */
export async function openWorkingCopy(item: ItemRef): Promise<void> {
  const detail = await getFrameworkDetail(itemPath(item));
  await openPath(detail.copy_path);
}

/** Looks up the item's working copy and reveals it; either request's failure rejects. */
export async function revealWorkingCopy(item: ItemRef): Promise<void> {
  const detail = await getFrameworkDetail(itemPath(item));
  await revealPath(detail.copy_path);
}
