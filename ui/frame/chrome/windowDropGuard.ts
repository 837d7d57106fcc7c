// A file dropped anywhere but on a drop zone would make the web view open it in place of the
// app. Window-level listeners cancel the default of every drag-over and drop; drop zones still
// get their own events first.
export function installWindowDropGuard(target: Window = window): () => void {
  const cancel = (event: Event) => event.preventDefault();
  target.addEventListener("dragover", cancel);
  target.addEventListener("drop", cancel);
  return () => {
    target.removeEventListener("dragover", cancel);
    target.removeEventListener("drop", cancel);
  };
}
