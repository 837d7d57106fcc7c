// Saves once a burst of changes has settled: every change restarts the wait. A save still waiting
// when the page goes is written at once, so the last change before leaving is kept.
import { useCallback, useEffect, useRef, type DependencyList } from "react";

export function useDebouncedSave(save: () => void, delayMs: number, changes: DependencyList): { cancel: () => void } {
  const saveRef = useRef(save);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    saveRef.current = save;
  });

  useEffect(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      saveRef.current();
    }, delayMs);
    // The changes are the dependencies; the caller names them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, changes);

  useEffect(
    () => () => {
      if (timer.current === null) return;
      clearTimeout(timer.current);
      timer.current = null;
      saveRef.current();
    },
    [],
  );

  const cancel = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);
  return { cancel };
}
