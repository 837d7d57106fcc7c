// The texts of byte counts and dates on the Files page.
import { parseIsoDate } from "../api";

const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

export function formatBytes(bytes: number | null | undefined): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes === 0) return "0 B";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const figure = value >= 10 || unit === 0 ? String(Math.round(value)) : (Math.round(value * 10) / 10).toFixed(1);
  return `${figure} ${UNITS[unit]}`;
}

/** The calendar date in the local time zone and the locale's numeric form; "-" for no date. */
export function formatDate(text: string | null | undefined): string {
  if (typeof text !== "string" || text === "") return "-";
  const time = parseIsoDate(text);
  if (time === null) return "-";
  return new Date(time).toLocaleDateString(undefined, { year: "numeric", month: "numeric", day: "numeric" });
}

/** A count with the locale's digit grouping. */
export function formatCount(count: number | null | undefined): string {
  return (typeof count === "number" && Number.isFinite(count) ? count : 0).toLocaleString();
}
