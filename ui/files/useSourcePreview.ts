// The preview URL of the highlighted file, asked for once per selection; a late answer for an
// earlier selection is dropped.
import { useEffect, useState } from "react";
import { filePreviewUrl, messageOf, useLatestRun, type FileEntry } from "../api";
import { previewKind } from "./previewKind";

export interface SourcePreview {
  url: string | null;
  error: string | null;
}

export function useSourcePreview(selected: FileEntry | null): SourcePreview {
  const [preview, setPreview] = useState<SourcePreview & { path: string | null }>({
    url: null,
    error: null,
    path: null,
  });
  const path = selected?.path ?? null;
  const isFile = selected?.kind === "file";
  const kind = previewKind(selected);
  const runs = useLatestRun();

  useEffect(() => {
    if (path === null || !isFile || kind === "metadata") return;
    const current = runs.begin();
    filePreviewUrl(path).then(
      (url) => current() && setPreview({ url, error: null, path }),
      (failure: unknown) => current() && setPreview({ url: null, error: messageOf(failure), path }),
    );
    return runs.drop;
  }, [path, isFile, kind, runs]);

  // What belongs to another selection is not shown.
  if (path === null || !isFile || kind === "metadata" || preview.path !== path) return { url: null, error: null };
  return { url: preview.url, error: preview.error };
}
