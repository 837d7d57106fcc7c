import { File, FileArchive, FileImage, FileMusic, FileText, FileVideo, FolderOpen, HardDrive } from "lucide-react";
import type { LucideIcon } from "lucide-react";
import type { ReactElement } from "react";
import type { FileEntry } from "../api";

const ARCHIVE_EXTENSIONS = [".zip", ".rar", ".7z", ".tar", ".gz"];
const TEXT_EXTENSIONS = [".txt", ".md", ".pdf", ".doc", ".docx", ".rtf", ".csv", ".json"];

/** The icon and its shade for an entry's type. */
export function fileTypeIconOf(entry: Pick<FileEntry, "kind" | "mime_type" | "extension">): {
  icon: LucideIcon;
  tone: string;
} {
  if (entry.kind === "drive") return { icon: HardDrive, tone: "text-cyan-300" };
  if (entry.kind === "folder") return { icon: FolderOpen, tone: "text-amber-300" };
  const mime = (entry.mime_type ?? "").toLowerCase();
  if (mime.startsWith("image/")) return { icon: FileImage, tone: "text-emerald-300" };
  if (mime.startsWith("video/")) return { icon: FileVideo, tone: "text-rose-300" };
  if (mime.startsWith("audio/")) return { icon: FileMusic, tone: "text-amber-200" };
  const extension = (entry.extension ?? "").toLowerCase();
  if (ARCHIVE_EXTENSIONS.includes(extension)) return { icon: FileArchive, tone: "text-orange-300" };
  if (TEXT_EXTENSIONS.includes(extension)) return { icon: FileText, tone: "text-sky-300" };
  return { icon: File, tone: "text-zinc-500" };
}

/** The 16-pixel line icon of the entry's type, in its colour. */
export function fileTypeIcon(entry: Pick<FileEntry, "kind" | "mime_type" | "extension">): ReactElement {
  const { icon: Icon, tone } = fileTypeIconOf(entry);
  return <Icon aria-hidden className={`h-4 w-4 shrink-0 ${tone}`} />;
}
