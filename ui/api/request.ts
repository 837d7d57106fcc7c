// Every call to the archive server: the JSON request wrapper, the upload for ingestion and the
// URLs that media elements load.
import { resolveServerBase } from "./discovery";
import { formEncode } from "./encoding";
import type { ErrorBody, IngestStarted, UploadOptions } from "./records";
import { getSessionToken, reportSessionRejected, SESSION_HEADER } from "./session";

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

/** Sends one request to the archive server and gives the answer's parsed JSON. */
export async function apiRequest<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  const base = await resolveServerBase();
  const token = getSessionToken();
  const headers: Record<string, string> = { ...(options.headers ?? {}) };
  if (token) setHeader(headers, SESSION_HEADER, token);
  if (!isMultipart(options.body) && !hasHeader(headers, "Content-Type")) {
    headers["Content-Type"] = "application/json";
  }
  const init: RequestInit = { method: options.method ?? "GET", headers };
  if (options.body !== undefined && options.body !== null) init.body = options.body;

  let response = await fetch(base + path, init);
  if (response.status === 404) {
    const newBase = await resolveServerBase(true);
    if (newBase !== base) response = await fetch(newBase + path, init);
  }

  reportSessionRejected(response.status, token);
  if (!response.ok) throw new Error(`${response.status}: ${await failureText(response)}`);
  return (await response.json()) as T;
}

function uploadErrorMessage(status: number, body: unknown): string {
  const parsed = (typeof body === "object" && body !== null ? body : {}) as ErrorBody;
  const { detail, message } = parsed;
  if (typeof detail === "string") return detail;
  if (typeof detail === "object" && detail !== null && typeof detail.message === "string" && detail.message) {
    return detail.message;
  }
  if (typeof message === "string" && message) return message;
  return `Ingest failed: ${status}`;
}

/** Sends one file to POST /api/ingest as multipart form data; gives {job_id}. */
export async function uploadForIngest(file: File, options: UploadOptions = {}): Promise<IngestStarted> {
  const base = await resolveServerBase();
  const token = getSessionToken();
  const headers: Record<string, string> = {};
  if (token) headers[SESSION_HEADER] = token;

  const form = new FormData();
  form.append("file", file, file.name);
  if (options.context_hint) form.append("context_hint", options.context_hint);
  if (options.folder_hint) form.append("folder_hint", options.folder_hint);
  if (options.allow_duplicate === true) form.append("allow_duplicate", "true");

  const response = await fetch(`${base}/api/ingest`, { method: "POST", headers, body: form });
  reportSessionRejected(response.status, token);
  if (!response.ok) {
    let body: unknown = null;
    try {
      body = JSON.parse(await response.text());
    } catch {
      body = null;
    }
    throw new Error(uploadErrorMessage(response.status, body));
  }
  return (await response.json()) as IngestStarted;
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
