import { useCallback, useRef, useState } from "react";
import { messageOf, useLatestRun } from "../api";

export interface ActionSteps {
  /** Sets the action's message, unless the page is gone. */
  show: (message: string) => void;
  /** Whether the page is still there, so that follow-up requests are worth sending. */
  active: () => boolean;
}

export interface MessageAction {
  busy: boolean;
  message: string | null;
  /** Runs the task unless one is under way; its failure's message becomes the message. */
  start: (task: (steps: ActionSteps) => Promise<void>) => Promise<void>;
}

/**
 * A button's action with its own busy flag and result message. Answers that arrive after the
 * component is gone change nothing.
 */
export function useMessageAction(): MessageAction {
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const running = useRef(false);
  const { mounted } = useLatestRun();

  const start = useCallback<MessageAction["start"]>(
    async (task) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      setMessage(null);
      const active = mounted;
      const show = (text: string) => {
        if (active()) setMessage(text);
      };
      try {
        await task({ show, active });
      } catch (failure) {
        show(messageOf(failure));
      } finally {
        running.current = false;
        if (mounted()) setBusy(false);
      }
    },
    [mounted],
  );

  return { busy, message, start };
}
