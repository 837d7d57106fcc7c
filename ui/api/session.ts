import { raiseWindowEvent, readStorage, removeStorage, writeStorage } from "../platform";
import { LOCKED_EVENT, SESSION_STORAGE_KEY, UNAUTHORIZED_EVENT } from "./keys";

export const SESSION_HEADER = "X-Velmora-Session";

export function getSessionToken(): string | null {
  const token = readStorage("sessionStorage", SESSION_STORAGE_KEY);
  return token ? token : null;
}

export function setSessionToken(token: string | null | undefined): void {
  if (token) writeStorage("sessionStorage", SESSION_STORAGE_KEY, token);
  else removeStorage("sessionStorage", SESSION_STORAGE_KEY);
}

/**
 * Reacts to a 423 or 401 answer. The token is dropped only when it is still the one the request
 * carried: an answer that was under way while the user unlocked again must not throw away the new
 * session. The window event is raised either way, so the security provider re-reads the status.
 */
export function reportSessionRejected(status: number, tokenSent: string | null): void {
  if (status !== 423 && status !== 401) return;
  if (getSessionToken() === tokenSent) setSessionToken(null);
  raiseWindowEvent(status === 423 ? LOCKED_EVENT : UNAUTHORIZED_EVENT);
}
