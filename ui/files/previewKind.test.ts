import type { FileEntry } from "../api";
import { previewKind } from "./previewKind";

type Typed = Pick<FileEntry, "kind" | "mime_type" | "extension">;

describe("previewKind", () => {
  it.each<[Typed | null, string]>([
    [null, "metadata"],
    [{ kind: "folder", mime_type: "image/png" }, "metadata"],
    [{ kind: "file", extension: ".MKV" }, "video"],
    [{ kind: "file", extension: ".png" }, "metadata"],
    [{ kind: "file", extension: ".docx", mime_type: "application/octet-stream" }, "docx_text"],
    [
      {
        kind: "file",
        extension: "",
        mime_type: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
      },
      "docx_text",
    ],
    [{ kind: "file", extension: ".JSON" }, "text"],
    [{ kind: "file", extension: ".log" }, "text"],
    [{ kind: "file", extension: ".c", mime_type: "text/x-c" }, "text"],
    [{ kind: "file", extension: ".mp3", mime_type: "audio/mpeg" }, "metadata"],
    [{ kind: "file", extension: ".pdf", mime_type: "image/png" }, "image"],
    [{ kind: "file", extension: ".PDF" }, "pdf"],
    [{ kind: "file", extension: "", mime_type: "Application/PDF" }, "pdf"],
    [{ kind: "file", extension: ".webm", mime_type: "" }, "video"],
    [{ kind: "file", extension: ".exe" }, "metadata"],
  ])("%o is %s", (entry, kind) => {
    expect(previewKind(entry)).toBe(kind);
  });
});
