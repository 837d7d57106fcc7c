import { useEffect, useState } from "react";
import { getFrameworkDetail, messageOf, useLatestRun, type FrameworkDetail } from "../api";

export interface ArtifactDetailState {
  detail: FrameworkDetail | null;
  error: string | null;
  loading: boolean;
}

const IDLE: ArtifactDetailState = { detail: null, error: null, loading: false };

/**
 * Looks the passed item's detail up once per record passed in. A reply for an earlier record,
 * whatever order it arrives in, is dropped.
 */
export function useArtifactDetail(item: { path: string } | null): ArtifactDetailState {
  const [state, setState] = useState<{ item: { path: string } | null } & ArtifactDetailState>({ item: null, ...IDLE });
  const runs = useLatestRun();

  useEffect(() => {
    if (!item) return;
    const current = runs.begin();
    setState({ item, detail: null, error: null, loading: true });
    getFrameworkDetail(item.path).then(
      (detail) => {
        if (current()) setState({ item, detail, error: null, loading: false });
      },
      (failure: unknown) => {
        if (current())
          setState({
            item,
            detail: null,
            error: messageOf(failure),
            loading: false,
          });
      },
    );
    return runs.drop;
  }, [item, runs]);

  // Until the effect has run for a new record, what is held belongs to the previous one.
  if (!item) return IDLE;
  if (state.item !== item) return { detail: null, error: null, loading: true };
  return state;
}
