import { useCallback, useEffect, useRef, useState, type DependencyList } from "react";
import { messageOf } from "./errors";
import { useLatestRun } from "./useLatestRun";

export interface ResourceState<T> {
  data: T | null;
  loading: boolean;
  error: string | null;
}

export interface Resource<T> extends ResourceState<T> {
  /** Runs the latest loader again; settles, never rejecting, once that run has ended. */
  refetch: () => Promise<void>;
}

/**
 * Runs a loader at mount and whenever a dependency changes, and keeps its data, a loading flag and
 * the last error. Runs are not cancelled, but only the newest run may set the state: a superseded
 * run's late answer is dropped, so the page always shows what it asked for last.
 */
export function useResource<T>(loader: () => Promise<T>, deps: DependencyList = []): Resource<T> {
  const [state, setState] = useState<ResourceState<T>>({ data: null, loading: true, error: null });
  const latestLoader = useRef(loader);
  latestLoader.current = loader;
  const runs = useLatestRun();

  const refetch = useCallback(async (): Promise<void> => {
    const current = runs.begin();
    setState((previous) => ({ data: previous.data, loading: true, error: null }));
    try {
      const data = await latestLoader.current();
      if (current()) setState({ data, loading: false, error: null });
    } catch (failure) {
      if (current()) setState({ data: null, loading: false, error: messageOf(failure) });
    }
  }, [runs]);

  useEffect(() => {
    void refetch();
    // The caller's dependency list decides when the loader runs again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);

  return { ...state, refetch };
}
