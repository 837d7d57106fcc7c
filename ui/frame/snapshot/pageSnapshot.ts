// The page-snapshot store: one record per page in local storage, read back only while it is fresh
// and belongs to the same server.

import { DEFAULT_SERVER_URL, SERVER_BASE_STORAGE_KEY } from "../../api";
import { readStorage, removeStorage, writeStorage } from "../../platform";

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

function removeKey(key: string): void {
  removeStorage("localStorage", key);
}

/** The server the stored state belongs to: the remembered address, else the default one. */
export function snapshotBackendBase(): string {
  const stored = readStorage("localStorage", SERVER_BASE_STORAGE_KEY);
  return stored ? stored : DEFAULT_SERVER_URL;
}

export function readPageSnapshot<T = unknown>(key: string, route: string): PageSnapshotRead<T> {
  const text = readStorage("localStorage", key);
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
  // A full storage keeps what the key held before.
  writeStorage("localStorage", key, JSON.stringify(record));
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
