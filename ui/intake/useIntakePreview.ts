import { useCallback, useState } from "react";
import {
  frameworkPreviewUrl,
  getFrameworkDetail,
  messageOf,
  useLatestRun,
  type FrameworkDetail,
  type FrameworkRecord,
} from "../api";

export interface IntakePreviewState {
  framework: FrameworkRecord;
  detail: FrameworkDetail | null;
  url: string | null;
  loading: boolean;
  error: string | null;
}

export const RESTORED_PREVIEW_TITLE = "Restored preview";

/**
 * The Intake preview. Every load and every close starts a new generation; an
 * answer of an older generation is dropped, so a slow answer for an earlier
 * item can neither replace the current preview nor bring a closed one back.
 */
export function useIntakePreview() {
  const [preview, setPreview] = useState<IntakePreviewState | null>(null);
  const runs = useLatestRun();

  const load = useCallback(
    (framework: FrameworkRecord, detailBecomesItem: boolean) => {
      const current = runs.begin();
      setPreview({ framework, detail: null, url: null, loading: true, error: null });
      Promise.all([getFrameworkDetail(framework.path), frameworkPreviewUrl(framework.path)]).then(
        ([detail, url]) => {
          if (!current()) return;
          setPreview({ framework: detailBecomesItem ? detail : framework, detail, url, loading: false, error: null });
        },
        (failure: unknown) => {
          if (!current()) return;
          setPreview({
            framework,
            detail: null,
            url: null,
            loading: false,
            error: messageOf(failure) || String(failure),
          });
        },
      );
    },
    [runs],
  );

  /** Shows a done job's result. */
  const showIntakePreview = useCallback((framework: FrameworkRecord) => load(framework, false), [load]);

  /** Shows the item of a restored snapshot, known only by its path until its detail answers. */
  const restorePreview = useCallback((path: string) => load({ path, title: RESTORED_PREVIEW_TITLE }, true), [load]);

  const closePreview = useCallback(() => {
    runs.drop();
    setPreview(null);
  }, [runs]);

  return { preview, showIntakePreview, restorePreview, closePreview };
}
