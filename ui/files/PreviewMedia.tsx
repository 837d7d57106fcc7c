// The element a source preview is shown in, by its kind; text and DOCX frames are sandboxed.
import { documentFrameSandbox } from "../frame";
import type { PreviewKind } from "./previewKind";

export function PreviewMedia({
  kind,
  url,
  name,
  size,
}: {
  kind: PreviewKind;
  url: string;
  name: string;
  /** The panel's large area or the intake panel's inline box. */
  size: "panel" | "inline";
}) {
  const large = size === "panel";
  if (kind === "image") {
    return (
      <img
        src={url}
        alt={name}
        className={`mx-auto w-auto max-w-full object-contain ${large ? "max-h-[48rem]" : "max-h-[28rem]"}`}
      />
    );
  }
  if (kind === "video") {
    return (
      <video
        src={url}
        controls
        preload="metadata"
        className={`w-full bg-black ${large ? "max-h-[48rem]" : "max-h-[30rem]"}`}
      />
    );
  }
  return (
    <iframe
      src={url}
      title={`Preview ${name}`}
      sandbox={documentFrameSandbox(kind === "pdf")}
      className={`w-full border-0 bg-white ${large ? "h-[48rem]" : "h-[30rem]"}`}
    />
  );
}
