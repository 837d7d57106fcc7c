import type { FrameworkDetail, FrameworkRecord } from "../api";

export type PreviewElement = "image" | "document" | "none";

/** The detail's media type when it carries one, else the item's, else "". */
export function previewMediaType(
  framework: Pick<FrameworkRecord, "mime_type">,
  detail?: Pick<FrameworkDetail, "mime_type"> | null,
): string {
  return detail?.mime_type || framework.mime_type || "";
}

/** Images get an image; PDF and text a document frame; everything else no inline preview. */
export function previewElement(mediaType: string): PreviewElement {
  if (mediaType.startsWith("image/")) return "image";
  if (mediaType === "application/pdf" || mediaType.startsWith("text/")) return "document";
  return "none";
}

/**
 * The sandbox of the document frame: archived text (HTML included) is shown
 * with every script, form and navigation blocked. A PDF needs the browser's own
 * viewer, which a sandboxed frame refuses, and carries no page script.
 */
export function documentFrameSandbox(mediaType: string): string | undefined {
  return mediaType === "application/pdf" ? undefined : "";
}
