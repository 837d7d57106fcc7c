/** A failure as a job card shows it: the error's name, a colon and a blank, and its message. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return `${failure.name || "Error"}: ${failure.message}`;
  return `Error: ${String(failure)}`;
}
