// Every call to the archive server: the JSON request wrapper, the upload for ingestion and the
// URLs that media elements load.
import { getServerBaseSync, resolveServerBase } from "./discovery";
import { formEncode } from "./encoding";
import { ApiError } from "./errors";
import type { ErrorBody, IngestStarted, UploadOptions } from "./records";
import { getSessionToken, reportSessionRejected, SESSION_HEADER, setSessionToken } from "./session";

export interface RequestOptions {
  /** GET when none is given. */
  method?: string;
  body?: BodyInit | null;
  headers?: Record<string, string>;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  const lower = name.toLowerCase();
  return Object.keys(headers).some((key) => key.toLowerCase() === lower);
}

function setHeader(headers: Record<string, string>, name: string, value: string): void {
  const lower = name.toLowerCase();
  for (const key of Object.keys(headers)) if (key.toLowerCase() === lower) delete headers[key];
  headers[name] = value;
}

function isMultipart(body: RequestOptions["body"]): boolean {
  return typeof FormData !== "undefined" && body instanceof FormData;
}

async function failureText(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return response.statusText;
  }
}

/**
 * The one way a request reaches the server: the resolved base address, the session header when a
 * token is held, and the reaction to a refused session. After a 404 it may run discovery again
 * and resend once, when the address changed.
 */
async function sendToServer(
  path: string,
  init: { method: string; headers: Record<string, string>; body?: BodyInit },
  resendAfter404: boolean,
): Promise<Response> {
  const base = await resolveServerBase();
  const token = getSessionToken();
  if (token) setHeader(init.headers, SESSION_HEADER, token);

  let response = await fetch(base + path, init);
  if (resendAfter404 && response.status === 404) {
    const newBase = await resolveServerBase(true);
    if (newBase !== base) response = await fetch(newBase + path, init);
  }
  reportSessionRejected(response.status, token);
  return response;
}

/** Sends one request to the archive server and gives the answer's parsed JSON. */
export async function apiRequest<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  const headers: Record<string, string> = { ...(options.headers ?? {}) };
  if (!isMultipart(options.body) && !hasHeader(headers, "Content-Type")) {
    headers["Content-Type"] = "application/json";
  }
  const init: { method: string; headers: Record<string, string>; body?: BodyInit } = {
    method: options.method ?? "GET",
    headers,
  };
  if (options.body !== undefined && options.body !== null) init.body = options.body;

  const response = await sendToServer(path, init, true);
  if (!response.ok) throw new ApiError(response.status, await failureText(response));
  return (await response.json()) as T;
}

function uploadErrorMessage(status: number, responseText: string): string {
  let body: unknown = null;
  try {
    body = JSON.parse(responseText);
  } catch {
    body = null;
  }
  const parsed = (typeof body === "object" && body !== null ? body : {}) as ErrorBody;
  const { detail, message } = parsed;
  if (typeof detail === "string") return detail;
  if (typeof detail === "object" && detail !== null && typeof detail.message === "string" && detail.message) {
    return detail.message;
  }
  if (typeof message === "string" && message) return message;
  return `Ingest failed: ${status}`;
}

/** Sends one file to POST /api/ingest as multipart form data; gives {job_id}. Never resends. */
export async function uploadForIngest(file: File, options: UploadOptions = {}): Promise<IngestStarted> {
  const form = new FormData();
  form.append("file", file, file.name);
  if (options.context_hint) form.append("context_hint", options.context_hint);
  if (options.folder_hint) form.append("folder_hint", options.folder_hint);
  if (options.allow_duplicate === true) form.append("allow_duplicate", "true");

  const response = await sendToServer("/api/ingest", { method: "POST", headers: {}, body: form }, false);
  if (!response.ok) {
    const text = await failureText(response);
    throw new ApiError(response.status, text, uploadErrorMessage(response.status, text));
  }
  return (await response.json()) as IngestStarted;
}

/**
 * Locks the vault as the document unloads: a keep-alive request to the given address (by default
 * the one in use), carrying only the session header, whose answer nobody waits for. The token is
 * dropped either way.
 */
export function lockVaultOnUnload(base: string = getServerBaseSync()): void {
  const token = getSessionToken();
  if (!token) return;
  try {
    fetch(`${base}/api/security/lock`, {
      method: "POST",
      keepalive: true,
      headers: { [SESSION_HEADER]: token },
    }).catch(() => {});
  } catch {
    // The document is going away; a lock that cannot be sent is not reported.
  }
  setSessionToken(null);
}

async function previewUrl(endpoint: string, path: string): Promise<string> {
  const base = await resolveServerBase();
  const token = getSessionToken();
  const session = token ? `&session=${formEncode(token)}` : "";
  return `${base}${endpoint}?path=${formEncode(path)}${session}`;
}

/** The URL an image, video or frame element loads for an archived item. */
export function frameworkPreviewUrl(path: string): Promise<string> {
  return previewUrl("/api/frameworks/preview", path);
}

/** The URL an image, video or frame element loads for a local file. */
export function filePreviewUrl(path: string): Promise<string> {
  return previewUrl("/api/files/preview", path);
}
