import { File, FileArchive, FileImage, FileMusic, FileText, FileVideo, FolderOpen, HardDrive } from "lucide-react";
import type { FileEntry } from "../api";
import { fileTypeIcon } from "./fileTypeIcon";

type Typed = Pick<FileEntry, "kind" | "mime_type" | "extension">;

describe("fileTypeIcon", () => {
  it.each<[string, Typed, unknown, string]>([
    ["drive", { kind: "drive" }, HardDrive, "text-cyan-300"],
    ["folder with a mime", { kind: "folder", mime_type: "image/png" }, FolderOpen, "text-amber-300"],
    [
      "image mime before a pdf extension",
      { kind: "file", mime_type: "image/png", extension: ".pdf" },
      FileImage,
      "text-emerald-300",
    ],
    ["video", { kind: "file", mime_type: "video/mp4", extension: ".mp4" }, FileVideo, "text-rose-300"],
    ["audio", { kind: "file", mime_type: "audio/mpeg" }, FileMusic, "text-amber-200"],
    ["upper-case archive, no mime", { kind: "file", extension: ".ZIP" }, FileArchive, "text-orange-300"],
    ["text", { kind: "file", extension: ".md" }, FileText, "text-sky-300"],
    ["unknown kind treated as a file", { kind: "socket", extension: ".json" }, FileText, "text-sky-300"],
    ["anything else", { kind: "file", extension: ".bin" }, File, "text-zinc-500"],
  ])("%s", (_label, entry, icon, tone) => {
    const element = fileTypeIcon(entry);
    expect(element.type).toBe(icon);
    expect((element.props as { className: string }).className).toContain(tone);
    expect((element.props as { className: string }).className).toContain("h-4 w-4");
  });
});
