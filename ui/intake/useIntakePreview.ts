import { useCallback, useEffect, useRef, useState } from "react";
import { frameworkPreviewUrl, getFrameworkDetail, messageOf, type FrameworkDetail, type FrameworkRecord } from "../api";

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
  const generation = useRef(0);

  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );

  const load = useCallback((framework: FrameworkRecord, detailBecomesItem: boolean) => {
    generation.current += 1;
    const mine = generation.current;
    setPreview({ framework, detail: null, url: null, loading: true, error: null });
    Promise.all([getFrameworkDetail(framework.path), frameworkPreviewUrl(framework.path)]).then(
      ([detail, url]) => {
        if (generation.current !== mine) return;
        setPreview({ framework: detailBecomesItem ? detail : framework, detail, url, loading: false, error: null });
      },
      (failure: unknown) => {
        if (generation.current !== mine) return;
        setPreview({
          framework,
          detail: null,
          url: null,
          loading: false,
          error: messageOf(failure) || String(failure),
        });
      },
    );
  }, []);

  /** Shows a done job's result. */
  const showIntakePreview = useCallback((framework: FrameworkRecord) => load(framework, false), [load]);

  /** Shows the item of a restored snapshot, known only by its path until its detail answers. */
  const restorePreview = useCallback((path: string) => load({ path, title: RESTORED_PREVIEW_TITLE }, true), [load]);

  const closePreview = useCallback(() => {
    generation.current += 1;
    setPreview(null);
  }, []);

  return { preview, showIntakePreview, restorePreview, closePreview };
}
