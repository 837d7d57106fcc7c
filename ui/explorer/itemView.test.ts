import type { FrameworkDetail } from "../api";
import { explorerPreviewKind, extractionFacts } from "./itemView";

describe("explorerPreviewKind", () => {
  it.each<[string, { path: string; mime_type?: string }, Partial<FrameworkDetail> | null, string]>([
    ["an image type", { path: "/a/x.bin", mime_type: "image/png" }, null, "image"],
    ["a .MOV copy without a type", { path: "/a/x" }, { copy_path: "/lib/clip.MOV" }, "video"],
    ["a video type", { path: "/a/x", mime_type: "Video/MP4" }, null, "video"],
    ["text/plain with a .pdf copy", { path: "/a/x.txt" }, { mime_type: "text/plain", copy_path: "/lib/x.pdf" }, "pdf"],
    ["a PDF type", { path: "/a/x" }, { mime_type: "application/pdf" }, "pdf"],
    ["a docx copy", { path: "/a/x.docx", mime_type: "application/octet-stream" }, null, "docx_text"],
    [
      "a word-processing type",
      { path: "/a/x", mime_type: "application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
      null,
      "docx_text",
    ],
    ["a text type", { path: "/a/x", mime_type: "text/csv" }, null, "text"],
    ["a markdown copy", { path: "/a/notes.MD" }, null, "text"],
    [
      "the detail's type over the item's",
      { path: "/a/x", mime_type: "text/plain" },
      { mime_type: "image/jpeg" },
      "image",
    ],
    ["no extension and no type", { path: "/a/README" }, { copy_path: "/lib/README", mime_type: "" }, "unsupported"],
    ["a name that is only an extension word", { path: "txt" }, null, "unsupported"],
  ])("%s", (_name, item, detail, kind) => {
    expect(explorerPreviewKind(item, detail)).toBe(kind);
  });
});

describe("extractionFacts", () => {
  const facts = (sidecar: unknown) => extractionFacts({ sidecar } as Pick<FrameworkDetail, "sidecar">);

  it("reads every tile in order, with the fallbacks", () => {
    expect(
      facts({
        extraction_status: "done",
        extracted_text_source: "plain_text",
        ocr_confidence: 0.875,
        thumbnail_path: "/lib/.thumbs/a.png",
        video_metadata: { duration_seconds: 12.5, width: 1920, height: 1080, codec: "h264" },
      }),
    ).toEqual([
      { label: "Status", value: "done" },
      { label: "Source", value: "plain_text" },
      { label: "OCR confidence", value: "0.875" },
      { label: "Thumbnail", value: "available" },
      { label: "Duration", value: "12.5" },
      { label: "Resolution", value: "1920 x 1080" },
      { label: "Codec", value: "h264" },
    ]);
  });

  it.each<[string, unknown, { label: string; value: string }[]]>([
    [
      "the extraction object over the flat fields",
      { extraction: { status: "ok", parser: "pdf" }, extraction_status: "old" },
      [
        { label: "Status", value: "ok" },
        { label: "Source", value: "pdf" },
      ],
    ],
    [
      "a zero height gives no resolution",
      { video_metadata: { width: 1920, height: 0, codec_name: "vp9" } },
      [{ label: "Codec", value: "vp9" }],
    ],
    ["members that are not objects count as empty", { extraction: "done", video_metadata: [1, 2] }, []],
    ["an empty thumbnail path", { thumbnail_path: "" }, []],
    ["no sidecar", undefined, []],
  ])("%s", (_name, sidecar, expected) => {
    expect(facts(sidecar)).toEqual(expected);
  });
});
