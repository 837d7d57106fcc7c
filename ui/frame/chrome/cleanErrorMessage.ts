// Turns a failed request's message ("<status>: <body>") into the text shown to the user.
import { ApiError, messageOf } from "../../api";

const DETAIL_PATTERN = /\{"detail":"([^"]+)"/;
const STATUS_PREFIX = /^\d+:\s*/;

export function cleanErrorMessage(text: string): string {
  const detail = DETAIL_PATTERN.exec(text);
  if (detail) return detail[1];
  return text.replace(STATUS_PREFIX, "");
}

/** The message of anything thrown, cleaned; a server answer's own detail where it has one. */
export function cleanedMessageOf(error: unknown): string {
  if (error instanceof ApiError && error.detail) return error.detail;
  return cleanErrorMessage(messageOf(error));
}
