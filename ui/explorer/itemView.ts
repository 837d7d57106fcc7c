// What the item view shows of a selected item: how its working copy previews, and the extraction facts.
import type { FrameworkDetail, FrameworkRecord } from "../api";

export type ExplorerPreviewKind = "image" | "video" | "pdf" | "docx_text" | "text" | "unsupported";

const VIDEO_EXTENSIONS = new Set(["mp4", "webm", "mov", "mkv", "avi", "m4v"]);
const TEXT_EXTENSIONS = new Set(["md", "txt", "json", "csv", "log", "xml", "html", "htm"]);

const filled = (value: unknown): value is string => typeof value === "string" && value !== "";

/** The text after the last "." in lower case; a path without one has no extension. */
function extensionOf(path: string): string {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
}

export function explorerPreviewKind(
  item: Pick<FrameworkRecord, "path" | "mime_type">,
  detail?: Pick<FrameworkDetail, "mime_type" | "copy_path"> | null,
): ExplorerPreviewKind {
  const mime = (
    filled(detail?.mime_type) ? detail.mime_type : filled(item.mime_type) ? item.mime_type : ""
  ).toLowerCase();
  const extension = extensionOf(filled(detail?.copy_path) ? detail.copy_path : item.path);
  if (mime.startsWith("image/")) return "image";
  if (mime.startsWith("video/") || VIDEO_EXTENSIONS.has(extension)) return "video";
  if (mime === "application/pdf" || extension === "pdf") return "pdf";
  if (extension === "docx" || mime.includes("wordprocessingml.document")) return "docx_text";
  if (mime.startsWith("text/") || TEXT_EXTENSIONS.has(extension)) return "text";
  return "unsupported";
}

export interface ExtractionFact {
  label: string;
  value: string;
}

type Members = Record<string, unknown>;

const objectOf = (value: unknown): Members =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Members) : {};

/** A value as a tile shows it, or null when it is absent or empty. */
function factValue(value: unknown): string | null {
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : null;
  if (typeof value === "string") return value === "" ? null : value;
  if (typeof value === "boolean") return String(value);
  return null;
}

/** The first value that gives a text; an empty one falls through to the next. */
const firstOf = (...values: unknown[]): string | null => {
  for (const value of values) {
    const shown = factValue(value);
    if (shown !== null) return shown;
  }
  return null;
};

const nonZero = (value: unknown): boolean =>
  typeof value === "number" ? value !== 0 && Number.isFinite(value) : filled(value) && Number(value) !== 0;

/** The extraction panel's tiles, in their order; pairs without a value are left out. */
export function extractionFacts(detail: Pick<FrameworkDetail, "sidecar"> | null | undefined): ExtractionFact[] {
  const sidecar = objectOf(detail?.sidecar);
  const extraction = objectOf(sidecar.extraction);
  const video = objectOf(sidecar.video_metadata);
  const pairs: [string, string | null][] = [
    ["Status", firstOf(extraction.status, sidecar.extraction_status)],
    ["Source", firstOf(extraction.parser, sidecar.extracted_text_source)],
    ["OCR confidence", firstOf(sidecar.ocr_confidence)],
    ["Thumbnail", filled(sidecar.thumbnail_path) ? "available" : null],
    ["Duration", firstOf(video.duration, video.duration_seconds)],
    [
      "Resolution",
      nonZero(video.width) && nonZero(video.height) ? `${String(video.width)} x ${String(video.height)}` : null,
    ],
    ["Codec", firstOf(video.codec_name, video.codec)],
  ];
  return pairs.filter((pair): pair is [string, string] => pair[1] !== null).map(([label, value]) => ({ label, value }));
}
