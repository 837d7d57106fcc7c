// Reloads the whole web document; its own module so tests can stand in for it.
export function reloadDocument(): void {
  window.location.reload();
}
