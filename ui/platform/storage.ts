// Guarded access to the web view's storage. Storage may be missing (tests, odd embeddings) or
// refuse access, and the interface must still work: a read then gives nothing and a write is lost.

export type StorageKind = "localStorage" | "sessionStorage";

function storageOf(kind: StorageKind): Storage | null {
  try {
    const store = (globalThis as Partial<Record<StorageKind, Storage>>)[kind];
    return store ?? null;
  } catch {
    return null;
  }
}

export function readStorage(kind: StorageKind, key: string): string | null {
  try {
    return storageOf(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Gives whether the value was stored; a full, refused or missing storage gives false. */
export function writeStorage(kind: StorageKind, key: string, value: string): boolean {
  try {
    const store = storageOf(kind);
    if (!store) return false;
    store.setItem(key, value);
    return true;
  } catch {
    // A full or refused storage leaves only the in-memory state.
    return false;
  }
}

export function removeStorage(kind: StorageKind, key: string): void {
  try {
    storageOf(kind)?.removeItem(key);
  } catch {
    // Nothing to remove from a storage that cannot be reached.
  }
}

/** The parsed JSON under a local-storage key, or undefined when it is absent or no JSON. */
export function readStoredJson(key: string): unknown {
  const text = readStorage("localStorage", key);
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function writeStoredJson(key: string, value: unknown): boolean {
  return writeStorage("localStorage", key, JSON.stringify(value));
}
