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
