// The error of an answer from the archive server that is not a success.
import type { ErrorBody } from "./records";

/** The body's `detail` text, when the body is JSON with a text detail. */
function detailOf(text: string): string | null {
  try {
    const body = JSON.parse(text) as unknown;
    if (typeof body !== "object" || body === null) return null;
    const { detail } = body as ErrorBody;
    return typeof detail === "string" ? detail : null;
  } catch {
    return null;
  }
}

/**
 * Its message is "<status>: <response text>" unless the caller words it otherwise (the upload
 * does). Its name stays "Error", as pages show the name of what they caught.
 */
export class ApiError extends Error {
  readonly status: number;
  /** The server's `detail` text, or null when the answer has none. */
  readonly detail: string | null;

  constructor(status: number, responseText: string, message = `${status}: ${responseText}`) {
    super(message);
    this.status = status;
    this.detail = detailOf(responseText);
  }
}

/** The message of anything thrown: an error's own message, anything else as text. */
export function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
