import type { FileEntry } from "../api";

export type PreviewKind = "image" | "video" | "pdf" | "docx_text" | "text" | "metadata";

const VIDEO_EXTENSIONS = ["mp4", "webm", "mov", "mkv", "avi", "m4v"];
const TEXT_EXTENSIONS = ["txt", "md", "markdown", "json", "csv", "log", "xml", "html", "htm", "yaml", "yml"];

/** How a local file is previewed; audio, folders and unknown types show their facts only. */
export function previewKind(
  entry: Pick<FileEntry, "kind" | "mime_type" | "extension"> | null | undefined,
): PreviewKind {
  if (!entry || entry.kind !== "file") return "metadata";
  const mime = (entry.mime_type ?? "").toLowerCase();
  const extension = (entry.extension ?? "").toLowerCase().replace(/^\./, "");
  if (mime.startsWith("image/")) return "image";
  if (mime.startsWith("video/") || VIDEO_EXTENSIONS.includes(extension)) return "video";
  if (mime === "application/pdf" || extension === "pdf") return "pdf";
  if (extension === "docx" || mime.includes("wordprocessingml.document")) return "docx_text";
  if (mime.startsWith("text/") || TEXT_EXTENSIONS.includes(extension)) return "text";
  return "metadata";
}
