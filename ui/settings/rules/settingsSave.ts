// The settings save model, free of React and of the network: the per-group working copy, the
// save queue, the patches of the cards' operations and the conversions of their fields.
import { messageOf, type MeaningFeedbackSettings, type SettingsRecord, type ThemePalette } from "../../api";

/** The top-level keys a card may save; the rest change through their own endpoints. */
export type SavedKey = Exclude<keyof SettingsRecord, "authenticators" | "connectors" | "categories" | "server_port">;

type Nested<T> = T extends readonly unknown[] ? T : T extends object ? Partial<T> : T;
type GroupChange<T> = T extends readonly unknown[] ? T : T extends object ? { [P in keyof T]?: Nested<T[P]> } : T;

/**
 * One top-level key with the part of its value that changes: the group's changed keys, a map's
 * changed entries, or the whole value of a key that is no group (`frameworks_root`).
 */
export type SettingsChange = { [K in SavedKey]: { [P in K]: GroupChange<SettingsRecord[P]> } }[SavedKey];

/** A PUT body: one top-level key and its whole value. */
export type SettingsBody = { [K in SavedKey]: { [P in K]: SettingsRecord[P] } }[SavedKey];

type Loose = Record<string, unknown>;

function isPlainObject(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A change laid over a value: groups key by key, and the maps inside a group entry by entry. */
export function layChange(base: unknown, change: unknown): unknown {
  if (!isPlainObject(base) || !isPlainObject(change)) return change;
  const out: Loose = { ...base };
  for (const [key, value] of Object.entries(change)) {
    const inner = base[key];
    out[key] = isPlainObject(inner) && isPlainObject(value) ? { ...inner, ...value } : value;
  }
  return out;
}

export interface SettingsIo {
  read(): Promise<SettingsRecord>;
  write(body: SettingsBody): Promise<unknown>;
}

export interface SettingsSnapshot {
  /** The newest record read; the controls show it. */
  settings: SettingsRecord | null;
  saving: boolean;
  error: string | null;
}

/** A save given as its change, or as a function of the working copy (a switch's toggle). */
export type SaveInput = SettingsChange | ((working: SettingsRecord) => SettingsChange);

interface PendingChange {
  id: number;
  key: SavedKey;
  value: unknown;
  /** How many reads had started when its PUT succeeded; any read started later includes it. */
  readsBeforeAnswer?: number;
}

export interface SettingsStore {
  getSnapshot(): SettingsSnapshot;
  subscribe(listener: () => void): () => void;
  /** The newest record read with every change made since laid over it. */
  working(): SettingsRecord | null;
  /** Resolves once its PUT has answered; never rejects. */
  save(input: SaveInput): Promise<void>;
  /** Resolves once the read has answered; never rejects. */
  reload(): Promise<void>;
}

/**
 * The save model. Each save lays its change over the working copy; PUTs go out one at a time in
 * the order made, each carrying its whole group from the working copy as it stands when it goes.
 * A change stays laid over until a read started after its PUT succeeded has answered; a failed
 * PUT's change is dropped. A read's answer is dropped when a later-started read has answered.
 */
export function createSettingsStore(io: SettingsIo): SettingsStore {
  let snapshot: SettingsSnapshot = { settings: null, saving: false, error: null };
  const listeners = new Set<() => void>();
  const changes: PendingChange[] = [];
  let readsStarted = 0;
  let newestAnswered = 0;
  let nextChangeId = 1;
  let unanswered = 0;
  let queue: Promise<void> = Promise.resolve();

  const publish = (next: Partial<SettingsSnapshot>) => {
    snapshot = { ...snapshot, ...next };
    for (const listener of [...listeners]) listener();
  };

  const valueOf = (key: SavedKey, upToId: number): unknown => {
    let value: unknown = snapshot.settings?.[key];
    for (const change of changes) if (change.key === key && change.id <= upToId) value = layChange(value, change.value);
    return value;
  };

  const working = (): SettingsRecord | null => {
    if (!snapshot.settings) return null;
    const out: Loose = { ...snapshot.settings };
    for (const { key } of changes) out[key] = valueOf(key, Infinity);
    return out as unknown as SettingsRecord;
  };

  const reload = (): Promise<void> => {
    readsStarted += 1;
    const sequence = readsStarted;
    const isStale = () => sequence < newestAnswered;
    return io.read().then(
      (record) => {
        if (isStale()) return;
        newestAnswered = sequence;
        for (let i = changes.length - 1; i >= 0; i -= 1) {
          const answeredAt = changes[i].readsBeforeAnswer;
          if (answeredAt !== undefined && answeredAt < sequence) changes.splice(i, 1);
        }
        publish({ settings: record });
      },
      (failure: unknown) => {
        if (isStale()) return;
        newestAnswered = sequence;
        publish({ error: messageOf(failure) });
      },
    );
  };

  const send = async (change: PendingChange) => {
    if (snapshot.error !== null) publish({ error: null });
    const body = { [change.key]: valueOf(change.key, change.id) } as SettingsBody;
    try {
      await io.write(body);
      change.readsBeforeAnswer = readsStarted;
      void reload();
    } catch (failure) {
      changes.splice(changes.indexOf(change), 1);
      publish({ error: messageOf(failure) });
    } finally {
      unanswered -= 1;
      if (unanswered === 0) publish({ saving: false });
    }
  };

  const save = (input: SaveInput): Promise<void> => {
    const current = working();
    if (typeof input === "function" && !current) return Promise.resolve();
    const patch = typeof input === "function" ? input(current as SettingsRecord) : input;
    const [key, value] = Object.entries(patch)[0] as [SavedKey, unknown];
    const change: PendingChange = { id: nextChangeId, key, value };
    nextChangeId += 1;
    changes.push(change);
    unanswered += 1;
    publish({ saving: true, error: null });
    queue = queue.then(() => send(change));
    return queue;
  };

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    working,
    save,
    reload,
  };
}

// --- Patches of the cards' operations ---------------------------------------------------------

/** The named (not index-signature) keys of T that hold booleans. */
type BooleanKeys<T> = keyof { [K in keyof T as string extends K ? never : T[K] extends boolean ? K : never]: T[K] };
type SwitchGroup = "library" | "continuity" | "classification" | "archivist" | "performance";

/** A switch: the opposite of the working copy's value. */
export function toggleOf<G extends SwitchGroup>(group: G, key: BooleanKeys<SettingsRecord[G]>) {
  return (working: SettingsRecord): SettingsChange => ({ [group]: { [key]: !working[group][key] } }) as SettingsChange;
}

export type MeaningFeedbackOption = Exclude<BooleanKeys<MeaningFeedbackSettings>, "raw_content_feedback_allowed">;

/** A feedback option flipped; raw content stays off whatever the group held. */
export function meaningFeedbackToggle(key: MeaningFeedbackOption) {
  return (working: SettingsRecord): SettingsChange => ({
    meaning_feedback: { [key]: working.meaning_feedback[key] !== true, raw_content_feedback_allowed: false },
  });
}

/** The live palette with one colour changed. */
export function paletteWith(palette: ThemePalette, key: keyof ThemePalette, colour: string): ThemePalette {
  return { ...palette, [key]: colour };
}

// --- Field conversions ------------------------------------------------------------------------

/** Known contexts: split at commas, trimmed, empty pieces dropped; order and repeats kept. */
export function splitKnownContexts(text: string): string[] {
  return text
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

export function joinKnownContexts(contexts: readonly string[]): string {
  return contexts.join(", ");
}

/** Keyword terms: split at commas and line breaks, trimmed, empty pieces dropped. */
export function splitKeywordTerms(text: string): string[] {
  return text
    .split(/[,\r\n]/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

/** A number field's text; an empty text, or one that is no finite number, gives the fallback. */
export function numberOrFallback(text: string, fallback: number): number {
  if (text.trim() === "") return fallback;
  const value = Number(text);
  return Number.isFinite(value) ? value : fallback;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export const PARTICLE_BUDGET = { min: 300, max: 6000, empty: 1600 } as const;
export const WORKER_COUNT = { min: 0, max: 32, empty: 0 } as const;

export function particleBudgetOf(text: string): number {
  return clamp(numberOrFallback(text, PARTICLE_BUDGET.empty), PARTICLE_BUDGET.min, PARTICLE_BUDGET.max);
}

export function workerCountOf(text: string): number {
  return clamp(numberOrFallback(text, WORKER_COUNT.empty), WORKER_COUNT.min, WORKER_COUNT.max);
}

/** A category weight: empty or no number gives 1; below 0 gives 0. */
export function categoryWeightOf(text: string): number {
  return Math.max(0, numberOrFallback(text, 1));
}
