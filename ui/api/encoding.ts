// The query encodings the archive server expects.

const utf8 = new TextEncoder();

function percentEncode(text: string, keep: RegExp, spaceAsPlus: boolean): string {
  let out = "";
  for (const ch of text) {
    if (keep.test(ch)) out += ch;
    else if (spaceAsPlus && ch === " ") out += "+";
    else for (const byte of utf8.encode(ch)) out += "%" + byte.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
}

/** HTML form encoding: a space becomes "+", only letters, digits and * - . _ stay as they are. */
export function formEncode(text: string): string {
  return percentEncode(text, /^[A-Za-z0-9*\-._]$/, true);
}

/** Component encoding: letters, digits and - _ . ! ~ * ' ( ) stay; a space becomes "%20". */
export function componentEncode(text: string): string {
  return percentEncode(text, /^[A-Za-z0-9\-_.!~*'()]$/, false);
}

export type QueryValue = string | number | boolean | null | undefined;

/** True for a value that an optional query key carries: non-empty text, non-zero number, true. */
export function isPresent(value: QueryValue): value is string | number | true {
  if (typeof value === "string") return value !== "";
  if (typeof value === "number") return value !== 0 && !Number.isNaN(value);
  return value === true;
}

/** Form-encoded query of the present entries, in the order given; "" when none is present. */
export function formQuery(entries: ReadonlyArray<readonly [string, QueryValue]>): string {
  return entries
    .filter(([, value]) => isPresent(value))
    .map(([key, value]) => `${formEncode(key)}=${formEncode(String(value))}`)
    .join("&");
}

/** The path alone when the query is empty, else path "?" query. */
export function withQuery(path: string, query: string): string {
  return query ? `${path}?${query}` : path;
}
