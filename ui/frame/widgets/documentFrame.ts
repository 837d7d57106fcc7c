/**
 * The sandbox of a frame that shows an archived document: text (HTML included) is shown with
 * every script, form and navigation blocked. A PDF needs the browser's own viewer, which a
 * sandboxed frame refuses, and carries no page script.
 */
export function documentFrameSandbox(isPdf: boolean): string | undefined {
  return isPdf ? undefined : "";
}
