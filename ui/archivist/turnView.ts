// What both Archivist views work out of the conversation and the state to show it.
import type { ArchivistState } from "../api";
import { createdTime, type ArchivistTurn } from "./archivistStore";

export type CountRule = "above-zero" | "any-number";

/**
 * The small captions under an assistant's reply: its provider and prompt version, then its
 * counts. None under a user turn, an error turn, or a reply with neither provider nor version.
 */
export function turnCaptions(turn: ArchivistTurn, counts: CountRule): string[] {
  if (turn.role !== "assistant" || turn.error || (!turn.provider && !turn.promptVersion)) return [];
  const shown = (value: number | undefined): value is number =>
    typeof value === "number" && (counts === "any-number" || value > 0);
  const captions: string[] = [];
  if (turn.provider) captions.push(turn.provider);
  if (turn.promptVersion) captions.push(turn.promptVersion);
  if (shown(turn.actionCount)) captions.push(`${turn.actionCount} actions`);
  if (shown(turn.resultCount)) captions.push(`${turn.resultCount} matches`);
  return captions;
}

/** Whether the turn's consent requests are shown (never under a user or error turn). */
export function showsConsent(turn: ArchivistTurn): boolean {
  return turn.role === "assistant" && !turn.error && (turn.consentRequests?.length ?? 0) > 0;
}

export function newestFirst(turns: readonly ArchivistTurn[]): ArchivistTurn[] {
  return [...turns].reverse();
}

/** The state's transcript when it names one, else the newest turn's, else empty. */
export function transcriptPathOf(state: ArchivistState | null, turns: readonly ArchivistTurn[]): string {
  if (state && state.transcript_path != null) return state.transcript_path;
  for (let index = turns.length - 1; index >= 0; index -= 1) {
    const path = turns[index].transcriptPath;
    if (path) return path;
  }
  return "";
}

/** The turn's creation as local date and time, or empty when it has no date. */
export function turnTimeText(turn: ArchivistTurn, locale?: string): string {
  const time = createdTime(turn);
  return time === null ? "" : new Date(time).toLocaleString(locale);
}

export const DEFAULT_MODE_TEXT =
  "Archivist can perform supported reversible actions. File moves, deletion, and rule changes require explicit approval.";

export function currentModeText(state: ArchivistState | null): string {
  if (!state) return DEFAULT_MODE_TEXT;
  return `Routing through ${state.provider} with ${state.routing_mode.replaceAll("_", " ")} policy.`;
}
