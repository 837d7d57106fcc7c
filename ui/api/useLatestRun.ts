import { useEffect, useMemo, useRef } from "react";

export interface LatestRun {
  /** Starts a run; its check holds while it is the newest run and the component is still shown. */
  begin: () => () => boolean;
  /** Ends every run under way: whatever they answer later is dropped. */
  drop: () => void;
  /** Whether the component is still shown. */
  mounted: () => boolean;
}

/**
 * The one guard of answers that arrive late: reads and actions ask it whether they may still set
 * state, instead of keeping their own mounted or cancel flags.
 */
export function useLatestRun(): LatestRun {
  const state = useRef({ run: 0, mounted: true });

  useEffect(() => {
    const held = state.current;
    held.mounted = true;
    return () => {
      held.mounted = false;
    };
  }, []);

  return useMemo(() => {
    const held = state.current;
    return {
      begin: () => {
        const run = ++held.run;
        return () => held.mounted && run === held.run;
      },
      drop: () => {
        held.run += 1;
      },
      mounted: () => held.mounted,
    };
  }, []);
}
