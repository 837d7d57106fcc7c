// Plain window events between components; names are the API module's.

function windowTarget(): EventTarget | null {
  const target = (globalThis as { window?: EventTarget }).window;
  return target && typeof target.dispatchEvent === "function" ? target : null;
}

/** Raises a window event without a payload; listeners run before this returns. */
export function raiseWindowEvent(name: string): void {
  windowTarget()?.dispatchEvent(new CustomEvent(name));
}

/** Listens to one or more window events; gives the function that stops listening. */
export function onWindowEvents(names: readonly string[], listener: () => void): () => void {
  const target = windowTarget();
  if (!target) return () => {};
  for (const name of names) target.addEventListener(name, listener);
  return () => {
    for (const name of names) target.removeEventListener(name, listener);
  };
}
