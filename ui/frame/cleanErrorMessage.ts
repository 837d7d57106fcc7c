// Turns a failed request's message ("<status>: <body>") into the text shown to the user.

const DETAIL_PATTERN = /\{"detail":"([^"]+)"/;
const STATUS_PREFIX = /^\d+:\s*/;

export function cleanErrorMessage(text: string): string {
  const detail = DETAIL_PATTERN.exec(text);
  if (detail) return detail[1];
  return text.replace(STATUS_PREFIX, "");
}

/** The message of anything thrown, cleaned. */
export function cleanedMessageOf(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return cleanErrorMessage(message);
}
