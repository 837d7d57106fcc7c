// The Archivist's state, read once when a view is created; on an answer the greeting is added to
// an empty conversation.
import { useEffect, useRef, useState } from "react";
import { getArchivistState, useLatestRun, type ArchivistState } from "../api";

/** An answer without its context would break the views that float outside every error boundary. */
function isUsableState(answer: unknown): answer is ArchivistState {
  const context = (answer as Partial<ArchivistState> | null)?.context;
  return typeof context?.indexed === "number";
}

export function useArchivistState(
  ensureGreeting: (state: ArchivistState) => void,
  onFailure?: () => void,
): ArchivistState | null {
  const [state, setState] = useState<ArchivistState | null>(null);
  const handlers = useRef({ ensureGreeting, onFailure });
  useEffect(() => {
    handlers.current = { ensureGreeting, onFailure };
  });

  const runs = useLatestRun();
  useEffect(() => {
    const current = runs.begin();
    getArchivistState()
      .then((answer) => {
        if (!isUsableState(answer)) throw new Error("The Archivist's state has no context.");
        if (!current()) return;
        setState(answer);
        handlers.current.ensureGreeting(answer);
      })
      .catch(() => {
        if (current()) handlers.current.onFailure?.();
      });
    return runs.drop;
  }, [runs]);

  return state;
}
