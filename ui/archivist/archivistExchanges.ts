// The two exchanges both Archivist views run against the server: sending a message and answering
// a consent request. Each view keeps its own busy flag; answers under way are known window-wide.
import { useCallback, useRef, useState } from "react";
import { sendArchivistMessage, useLatestRun, type ChatHistoryEntry, type ConsentDecision } from "../api";
import { findConsentRequest, loadArchivistTurns, type StoredConsentRequest } from "./archivistStore";
import type { ArchivistChat } from "./useArchivistChat";

export type ExchangeChat = Pick<
  ArchivistChat,
  "history" | "addUserTurn" | "addAssistantTurn" | "addErrorTurn" | "markConsentResolved"
>;

/** How a view words a failure as its error turn. */
export type ErrorWording = (failure: unknown) => string;

// Consent answers under way in this window, by turn and request: the bubble and the page, or a
// quick second click, must not send the same answer twice.
const answersUnderWay = new Set<string>();
const answerKey = (turnId: string, requestId: string) => `${turnId}\u0000${requestId}`;

export function consentAnswerUnderWay(turnId: string, requestId: string): boolean {
  return answersUnderWay.has(answerKey(turnId, requestId));
}

/** Adds the user's turn; gives the history the request carries: the earlier one and the new text. */
function addUserTurnToHistory(chat: ExchangeChat, text: string): ChatHistoryEntry[] {
  const turn = chat.addUserTurn(text);
  return [...chat.history, { role: "user", text, at: turn.createdAt ?? new Date().toISOString() }];
}

/** Sends a trimmed, non-empty text; the failure becomes an error turn. Never fails itself. */
export async function runMessageExchange(text: string, chat: ExchangeChat, wording: ErrorWording): Promise<void> {
  try {
    const history = addUserTurnToHistory(chat, text);
    chat.addAssistantTurn(await sendArchivistMessage(text, history));
  } catch (failure) {
    chat.addErrorTurn(wording(failure));
  }
}

/**
 * Answers one consent request, or gives null and sends nothing when an answer for it is under way
 * or it is already resolved in the stored conversation. The request is marked only after the
 * server answered; a failure leaves it open and adds an error turn.
 */
export function startConsentExchange(
  turnId: string,
  request: StoredConsentRequest,
  decision: ConsentDecision,
  chat: ExchangeChat,
  wording: ErrorWording,
): Promise<void> | null {
  const key = answerKey(turnId, request.id);
  if (answersUnderWay.has(key) || request.resolved) return null;
  const stored = findConsentRequest(loadArchivistTurns(), turnId, request.id);
  if (stored?.resolved) return null;
  answersUnderWay.add(key);
  const sent = stored ?? request;
  const text = `${decision === "approve" ? "Allowed" : "Denied"}: ${sent.label}`;
  const run = async () => {
    try {
      const history = addUserTurnToHistory(chat, text);
      const reply = await sendArchivistMessage(text, history, { decision, request: sent });
      chat.markConsentResolved(turnId, request.id, decision === "approve" ? "approved" : "denied");
      chat.addAssistantTurn(reply);
    } catch (failure) {
      chat.addErrorTurn(wording(failure));
    } finally {
      answersUnderWay.delete(key);
    }
  };
  return run();
}

export interface ArchivistExchanges {
  busy: boolean;
  /** Gives true when the text was taken (the view then empties its field). */
  sendMessage(text: string): boolean;
  answerConsent(turnId: string, request: StoredConsentRequest, decision: ConsentDecision): void;
}

export interface ExchangeWording {
  message: ErrorWording;
  consent: ErrorWording;
}

/** One view's exchanges with its own busy flag, cleared whatever happens, also after unmount. */
export function useArchivistExchanges(chat: ExchangeChat, wording: ExchangeWording): ArchivistExchanges {
  const [busy, setBusy] = useState(false);
  const busyNow = useRef(false);
  const { mounted } = useLatestRun();

  const track = useCallback(
    (run: Promise<void> | null): boolean => {
      if (!run) return false;
      busyNow.current = true;
      setBusy(true);
      void run.finally(() => {
        busyNow.current = false;
        if (mounted()) setBusy(false);
      });
      return true;
    },
    [mounted],
  );

  const sendMessage = useCallback(
    (text: string) => {
      const message = text.trim();
      if (!message || busyNow.current) return false;
      return track(runMessageExchange(message, chat, wording.message));
    },
    [chat, track, wording.message],
  );

  const answerConsent = useCallback(
    (turnId: string, request: StoredConsentRequest, decision: ConsentDecision) => {
      if (busyNow.current) return;
      track(startConsentExchange(turnId, request, decision, chat, wording.consent));
    },
    [chat, track, wording.consent],
  );

  return { busy, sendMessage, answerConsent };
}
