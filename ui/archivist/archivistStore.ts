// The Archivist conversation kept in local storage: reading and checking the stored list, every
// change as a pure function from the list read to the new list, the change cycle, and the history
// that a chat request carries.
import {
  ARCHIVIST_HISTORY_LIMIT,
  messageOf,
  parseIsoDate,
  type ArchivistReply,
  type ArchivistState,
  type ChatHistoryEntry,
  type ConsentRequest,
} from "../api";
import { raiseWindowEvent, readStorage, removeStorage, writeStorage } from "../platform";

export const ARCHIVIST_STORAGE_KEY = "velmora.archivist.history.v1";
export const ARCHIVIST_MEMORY_EVENT = "velmora:archivist-memory";
export const MAX_STORED_TURNS = 80;
export const HISTORY_ENTRIES = ARCHIVIST_HISTORY_LIMIT;

export const NOT_AVAILABLE_TEXT =
  "The Archivist service is not available from the current backend. Close older VELM0.RA windows and relaunch this build so it can connect to the bundled server.";

export type ConsentResolution = "approved" | "denied";

export interface StoredConsentRequest extends ConsentRequest {
  resolved?: ConsentResolution;
}

export interface ArchivistTurn {
  id: string;
  role: "user" | "assistant";
  text: string;
  /** ISO 8601 in UTC with milliseconds; a hand-edited store may lack it. */
  createdAt?: string;
  provider?: string;
  promptVersion?: string;
  actionCount?: number;
  resultCount?: number;
  consentRequests?: StoredConsentRequest[];
  transcriptPath?: string;
  error?: boolean;
}

// --- Reading -------------------------------------------------------------------------------------

type Members = Record<string, unknown>;
const isObject = (value: unknown): value is Members =>
  value !== null && typeof value === "object" && !Array.isArray(value);

function readConsentRequest(value: unknown): StoredConsentRequest | null {
  if (!isObject(value) || typeof value.id !== "string" || typeof value.label !== "string") return null;
  // Members of the server's own stay, since the request goes back to it whole.
  const { detail, resolved, ...rest } = value;
  const request: StoredConsentRequest = { ...rest, id: value.id, label: value.label };
  if (typeof detail === "string") request.detail = detail;
  if (resolved === "approved" || resolved === "denied") request.resolved = resolved;
  return request;
}

function readConsentRequests(values: readonly unknown[]): StoredConsentRequest[] {
  return values.map(readConsentRequest).filter((request): request is StoredConsentRequest => request !== null);
}

const TEXT_FIELDS = ["id", "createdAt", "provider", "promptVersion", "transcriptPath"] as const;
const COUNT_FIELDS = ["actionCount", "resultCount"] as const;

/** One stored entry as a turn; null when it is no turn. Fields of the wrong type are dropped. */
function readTurn(value: unknown): ArchivistTurn | null {
  if (!isObject(value) || typeof value.text !== "string") return null;
  if (value.role !== "user" && value.role !== "assistant") return null;
  const turn: ArchivistTurn = { id: "", role: value.role, text: value.text };
  for (const field of TEXT_FIELDS) {
    const member = value[field];
    if (typeof member === "string") turn[field] = member;
  }
  for (const field of COUNT_FIELDS) {
    const member = value[field];
    if (typeof member === "number" && Number.isFinite(member)) turn[field] = member;
  }
  if (Array.isArray(value.consentRequests)) {
    turn.consentRequests = readConsentRequests(value.consentRequests);
  }
  if (typeof value.error === "boolean") turn.error = value.error;
  return turn;
}

function idPrefix(turn: Pick<ArchivistTurn, "role" | "error">): string {
  if (turn.role === "user") return "user-";
  return turn.error ? "assistant-error-" : "assistant-";
}

/** The first of `wanted`, `wanted-2`, `wanted-3`, ... that is not taken. */
export function uniqueId(wanted: string, taken: ReadonlySet<string>): string {
  if (!taken.has(wanted)) return wanted;
  let suffix = 2;
  while (taken.has(`${wanted}-${suffix}`)) suffix += 1;
  return `${wanted}-${suffix}`;
}

/** Gives every turn an id unique within the list; the first holder of an id keeps it. */
function withUniqueIds(turns: ArchivistTurn[]): ArchivistTurn[] {
  const taken = new Set<string>();
  return turns.map((turn) => {
    const wanted = turn.id || `${idPrefix(turn)}${createdTime(turn) ?? 0}`;
    const id = uniqueId(wanted, taken);
    taken.add(id);
    return id === turn.id ? turn : { ...turn, id };
  });
}

export function keepNewest<T>(turns: readonly T[], limit = MAX_STORED_TURNS): T[] {
  return turns.slice(Math.max(0, turns.length - limit));
}

/** The checked conversation of a parsed stored value; anything but a list reads as empty. */
export function readStoredTurns(value: unknown): ArchivistTurn[] {
  if (!Array.isArray(value)) return [];
  const turns = value.map(readTurn).filter((turn): turn is ArchivistTurn => turn !== null);
  return keepNewest(withUniqueIds(turns));
}

/** The checked conversation of a stored text; a text that is no JSON reads as empty. */
export function parseStoredTurns(text: string | null): ArchivistTurn[] {
  if (!text) return [];
  try {
    return readStoredTurns(JSON.parse(text) as unknown);
  } catch {
    return [];
  }
}

/** Milliseconds since 1970 of the turn's creation, or null when its `createdAt` is no date. */
export function createdTime(turn: Pick<ArchivistTurn, "createdAt">): number | null {
  return typeof turn.createdAt === "string" ? parseIsoDate(turn.createdAt) : null;
}

// --- Storage ---------------------------------------------------------------------------------------

export function loadArchivistTurns(): ArchivistTurn[] {
  return parseStoredTurns(readStorage("localStorage", ARCHIVIST_STORAGE_KEY));
}

/**
 * Stores the newest 80 turns and announces the change. When the storage refuses the write, the
 * oldest turns are dropped until it fits, down to the newest one. Gives the list that was stored,
 * or null when not even the newest turn could be (nothing is announced then).
 */
export function saveArchivistTurns(turns: readonly ArchivistTurn[]): ArchivistTurn[] | null {
  let kept = keepNewest(turns);
  for (;;) {
    if (writeStorage("localStorage", ARCHIVIST_STORAGE_KEY, JSON.stringify(kept))) {
      raiseWindowEvent(ARCHIVIST_MEMORY_EVENT);
      return kept;
    }
    if (kept.length <= 1) return null;
    kept = kept.slice(1);
  }
}

export function clearArchivistTurns(): void {
  removeStorage("localStorage", ARCHIVIST_STORAGE_KEY);
  raiseWindowEvent(ARCHIVIST_MEMORY_EVENT);
}

/**
 * The change cycle: reads the stored list afresh, applies the change, keeps the newest 80 and
 * saves. Gives the list the view shows: the stored one, or the changed one when nothing could be
 * stored.
 */
export function commitArchivistChange(change: (stored: ArchivistTurn[]) => ArchivistTurn[]): ArchivistTurn[] {
  const next = keepNewest(change(loadArchivistTurns()));
  return saveArchivistTurns(next) ?? next;
}

// --- The changes, each from the list read to the new list ------------------------------------

export interface Appended {
  turns: ArchivistTurn[];
  turn: ArchivistTurn;
}

function append(
  turns: readonly ArchivistTurn[],
  draft: Omit<ArchivistTurn, "id">,
  prefix: string,
  now: Date,
): Appended {
  const id = uniqueId(`${prefix}${now.getTime()}`, new Set(turns.map((turn) => turn.id)));
  const turn: ArchivistTurn = { id, ...draft };
  return { turns: [...turns, turn], turn };
}

export function greetingText(state: ArchivistState): string {
  const indexed = state.context.indexed;
  return (
    `${state.greeting}\n\nI can see ${indexed} indexed file${indexed === 1 ? "" : "s"}. ` +
    "Local history is kept on this device so the pane and bubble stay in sync."
  );
}

/** The greeting alone when the list is empty; any other list unchanged. */
export function withGreeting(turns: ArchivistTurn[], state: ArchivistState, now: Date): ArchivistTurn[] {
  if (turns.length > 0) return turns;
  return [
    {
      id: `greeting-${now.getTime()}`,
      role: "assistant",
      text: greetingText(state),
      createdAt: now.toISOString(),
      provider: state.provider,
      promptVersion: state.prompt_version,
    },
  ];
}

export function withUserTurn(turns: readonly ArchivistTurn[], text: string, now: Date): Appended {
  return append(turns, { role: "user", text, createdAt: now.toISOString() }, "user-", now);
}

/** Fails for a reply without its `actions` or `results` list: such a reply is no answer. */
export function withAssistantTurn(turns: readonly ArchivistTurn[], reply: ArchivistReply, now: Date): Appended {
  if (!Array.isArray(reply?.actions) || !Array.isArray(reply?.results) || typeof reply.reply !== "string") {
    throw new Error("The Archivist's reply has no text, or no list of actions or results.");
  }
  const requests = Array.isArray(reply.consent_requests) ? reply.consent_requests : [];
  const draft: Omit<ArchivistTurn, "id"> = {
    role: "assistant",
    text: reply.reply,
    createdAt: now.toISOString(),
    actionCount: reply.actions.length,
    resultCount: reply.results.length,
    consentRequests: readConsentRequests(requests),
  };
  if (reply.provider) draft.provider = reply.provider;
  if (reply.prompt_version) draft.promptVersion = reply.prompt_version;
  if (reply.transcript_path) draft.transcriptPath = reply.transcript_path;
  return append(turns, draft, "assistant-", now);
}

export function withErrorTurn(turns: readonly ArchivistTurn[], text: string, now: Date): Appended {
  return append(turns, { role: "assistant", text, createdAt: now.toISOString(), error: true }, "assistant-error-", now);
}

export function withConsentResolved(
  turns: readonly ArchivistTurn[],
  turnId: string,
  requestId: string,
  resolved: ConsentResolution,
): ArchivistTurn[] {
  return turns.map((turn) =>
    turn.id !== turnId || !turn.consentRequests
      ? turn
      : {
          ...turn,
          consentRequests: turn.consentRequests.map((request) =>
            request.id === requestId ? { ...request, resolved } : request,
          ),
        },
  );
}

/** The request as it stands in the stored conversation, or null when it is not there. */
export function findConsentRequest(
  turns: readonly ArchivistTurn[],
  turnId: string,
  requestId: string,
): StoredConsentRequest | null {
  const turn = turns.find((candidate) => candidate.id === turnId);
  return turn?.consentRequests?.find((request) => request.id === requestId) ?? null;
}

// --- What goes to the server ----------------------------------------------------------------

/** The newest 16 usable turns: no error turns, no blank texts, no turn without a creation date. */
export function toServerHistory(turns: readonly ArchivistTurn[]): ChatHistoryEntry[] {
  const usable: ChatHistoryEntry[] = [];
  for (const turn of turns) {
    const time = createdTime(turn);
    if (turn.error || turn.text.trim() === "" || time === null) continue;
    usable.push({ role: turn.role, text: turn.text, at: new Date(time).toISOString() });
  }
  return keepNewest(usable, HISTORY_ENTRIES);
}

export function describeArchivistError(failure: unknown): string {
  const message = messageOf(failure);
  return message.includes("404") ? NOT_AVAILABLE_TEXT : message;
}

// --- The operations a view runs ------------------------------------------------------------------

export interface ArchivistOperations {
  ensureGreeting(state?: ArchivistState | null): void;
  addUserTurn(text: string): ArchivistTurn;
  addAssistantTurn(reply: ArchivistReply): ArchivistTurn;
  addErrorTurn(text: string): ArchivistTurn;
  markConsentResolved(turnId: string, requestId: string, resolved: ConsentResolution): void;
  clear(): void;
}

/** Every operation through the change cycle (`clear` aside); `show` gets the list the view shows. */
export function archivistOperations(show: (turns: ArchivistTurn[]) => void): ArchivistOperations {
  const commit = (change: (stored: ArchivistTurn[]) => ArchivistTurn[]) => show(commitArchivistChange(change));
  const append = (make: (stored: ArchivistTurn[], now: Date) => Appended): ArchivistTurn => {
    let made: ArchivistTurn | undefined;
    commit((stored) => {
      const appended = make(stored, new Date());
      made = appended.turn;
      return appended.turns;
    });
    return made as ArchivistTurn;
  };
  return {
    ensureGreeting(state) {
      if (state) commit((stored) => withGreeting(stored, state, new Date()));
    },
    addUserTurn: (text) => append((stored, now) => withUserTurn(stored, text, now)),
    addAssistantTurn: (reply) => append((stored, now) => withAssistantTurn(stored, reply, now)),
    addErrorTurn: (text) => append((stored, now) => withErrorTurn(stored, text, now)),
    markConsentResolved: (turnId, requestId, resolved) =>
      commit((stored) => withConsentResolved(stored, turnId, requestId, resolved)),
    clear() {
      clearArchivistTurns();
      show([]);
    },
  };
}
