// Small text and byte helpers shared by the Settings cards.
import { SECRET_MASK } from "../../api";

/** A status word for people: the pending state renamed, every "_" a blank. */
export function formatStatusLabel(status: string): string {
  return status.replace("reserved_unverified", "pending_verification").replaceAll("_", " ");
}

/** A stored secret as a field may show it: never the server's mask. */
export function unmaskSecret(value: string | null | undefined): string {
  if (!value || value === SECRET_MASK) return "";
  return value;
}

/** The first occurrence of each distinct non-empty value, in the order given. */
export function uniqueNonEmpty(values: readonly string[]): string[] {
  return [...new Set(values.filter((value) => value !== ""))];
}

/** Bytes from the web view's cryptographic random source. */
export function randomBytes(count: number): Uint8Array<ArrayBuffer> {
  return crypto.getRandomValues(new Uint8Array(count));
}

export function base64UrlEncode(bytes: ArrayBuffer | ArrayBufferView): string {
  const view =
    bytes instanceof ArrayBuffer
      ? new Uint8Array(bytes)
      : new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let binary = "";
  for (const byte of view) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** Throws on text that is no base64url. */
export function base64UrlDecode(text: string): Uint8Array<ArrayBuffer> {
  let standard = text.replace(/-/g, "+").replace(/_/g, "/");
  while (standard.length % 4 !== 0) standard += "=";
  const binary = atob(standard);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

interface LocalRuntimeCheck {
  ok: boolean;
  base_url: string;
  models: readonly string[];
}

/** One part per address tried: "ok"/"fail", the address, and its model count when it has models. */
export function summariseOllamaDiagnostics(checked: readonly LocalRuntimeCheck[]): string {
  return checked
    .map(({ ok, base_url, models }) => {
      const count = models.length > 0 ? ` (${models.length} models)` : "";
      return `${ok ? "ok" : "fail"} ${base_url}${count}`;
    })
    .join(" / ");
}
