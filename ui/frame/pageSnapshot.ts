// The page-snapshot store: one record per page in local storage, read back only while it is fresh
// and belongs to the same server.

import { DEFAULT_SERVER_URL } from "../api";

export interface PageSnapshotMeta {
  savedAt: number;
  expiresAt: number;
}

export interface PageSnapshot<T = unknown> extends PageSnapshotMeta {
  version: number;
  route: string;
  backendBase: string;
  libraryRoot?: string;
  payload: T;
}

export type PageSnapshotReason = "incompatible" | "expired" | "backend changed" | "invalid";

export interface PageSnapshotRead<T = unknown> {
  payload: T | null;
  meta: PageSnapshotMeta | null;
  reason?: PageSnapshotReason;
}

const SNAPSHOT_VERSION = 1;
const SERVER_ADDRESS_KEY = "fw_api_url";

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function removeKey(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // A storage that refuses access holds nothing we could clear.
  }
}

/** The server the stored state belongs to: the remembered address, else the default one. */
export function snapshotBackendBase(): string {
  let stored: string | null = null;
  try {
    stored = storage()?.getItem(SERVER_ADDRESS_KEY) ?? null;
  } catch {
    stored = null;
  }
  return stored ? stored : DEFAULT_SERVER_URL;
}

export function readPageSnapshot<T = unknown>(key: string, route: string): PageSnapshotRead<T> {
  let text: string | null;
  try {
    text = storage()?.getItem(key) ?? null;
  } catch {
    text = null;
  }
  if (!text) return { payload: null, meta: null };
  try {
    const record = JSON.parse(text) as PageSnapshot<T>;
    if (record.version !== SNAPSHOT_VERSION || record.route !== route) {
      removeKey(key);
      return { payload: null, meta: null, reason: "incompatible" };
    }
    const meta: PageSnapshotMeta = { savedAt: record.savedAt, expiresAt: record.expiresAt };
    if (record.expiresAt <= Date.now()) {
      return { payload: null, meta, reason: "expired" };
    }
    if (record.backendBase !== snapshotBackendBase()) {
      removeKey(key);
      return { payload: null, meta: null, reason: "backend changed" };
    }
    return { payload: record.payload, meta };
  } catch {
    removeKey(key);
    return { payload: null, meta: null, reason: "invalid" };
  }
}

export function writePageSnapshot<T>(
  key: string,
  route: string,
  lifetimeMs: number,
  payload: T,
  libraryRoot?: string,
): void {
  const savedAt = Date.now();
  const record: PageSnapshot<T> = {
    version: SNAPSHOT_VERSION,
    route,
    savedAt,
    expiresAt: savedAt + lifetimeMs,
    backendBase: snapshotBackendBase(),
    ...(libraryRoot !== undefined ? { libraryRoot } : {}),
    payload,
  };
  try {
    storage()?.setItem(key, JSON.stringify(record));
  } catch {
    // A full storage keeps what the key held before.
  }
}

export function clearPageSnapshot(key: string): void {
  removeKey(key);
}

export function snapshotAgeText(savedAt: number, now: number = Date.now()): string {
  const minutes = Math.max(0, Math.round((now - savedAt) / 60_000));
  if (minutes === 0) return "just now";
  if (minutes === 1) return "1 minute ago";
  return `${minutes} minutes ago`;
}
