// Access to the web view's storage and window events. Every access is guarded: storage may be
// missing (tests, odd embeddings) or refuse access, and the connection must still work.

function storageOf(kind: "localStorage" | "sessionStorage"): Storage | null {
  try {
    const store = (globalThis as Partial<Record<typeof kind, Storage>>)[kind];
    return store ?? null;
  } catch {
    return null;
  }
}

export function readStorage(kind: "localStorage" | "sessionStorage", key: string): string | null {
  try {
    return storageOf(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStorage(kind: "localStorage" | "sessionStorage", key: string, value: string): void {
  try {
    storageOf(kind)?.setItem(key, value);
  } catch {
    // A full or refused storage leaves only the in-memory state.
  }
}

export function removeStorage(kind: "localStorage" | "sessionStorage", key: string): void {
  try {
    storageOf(kind)?.removeItem(key);
  } catch {
    // Nothing to remove from a storage that cannot be reached.
  }
}

/** Raises a plain window event without a payload; listeners run before this returns. */
export function raiseWindowEvent(name: string): void {
  const target = (globalThis as { window?: EventTarget }).window;
  if (!target || typeof target.dispatchEvent !== "function") return;
  target.dispatchEvent(new CustomEvent(name));
}
