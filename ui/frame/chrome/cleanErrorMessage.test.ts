import { ApiError } from "../../api";
import { cleanErrorMessage, cleanedMessageOf } from "./cleanErrorMessage";

describe("cleanErrorMessage", () => {
  it.each([
    ['401: {"detail":"Invalid passphrase"}', "Invalid passphrase"],
    ['423: {"detail":"Vault is locked","code":7}', "Vault is locked"],
    ['500: upstream said {"detail":"first"} and {"detail":"second"}', "first"],
    // An escaped quote ends the detail early; escapes are not decoded.
    ['400: {"detail":"bad \\"name\\""}', "bad \\"],
    ['400: {"detail":"line\\nbreak"}', "line\\nbreak"],
    // An empty detail is no detail: the status code is cut instead.
    ['400: {"detail":""}', '{"detail":""}'],
    ["500: Internal Server Error", "Internal Server Error"],
    ["404:    spaced out", "spaced out"],
    ["404:", ""],
    [
      "No compatible VELM0.RA backend is answering yet. Found nothing.",
      "No compatible VELM0.RA backend is answering yet. Found nothing.",
    ],
    ["Failed to fetch", "Failed to fetch"],
    ["12 monkeys: not a status", "12 monkeys: not a status"],
    [' {"detail" : "spaced"}', ' {"detail" : "spaced"}'],
  ])("%j gives %j", (input, expected) => {
    expect(cleanErrorMessage(input)).toBe(expected);
  });
});

describe("cleanedMessageOf", () => {
  it.each<[string, unknown, string]>([
    ["a server answer with a detail", new ApiError(409, '{"detail":"Already archived"}'), "Already archived"],
    ["a detail with escaped quotes", new ApiError(409, '{"detail":"Name \\"a\\" taken"}'), 'Name "a" taken'],
    ["a server answer without JSON", new ApiError(500, "Internal Server Error"), "Internal Server Error"],
    ["an empty detail", new ApiError(400, '{"detail":""}'), '{"detail":""}'],
    ["an upload's own wording", new ApiError(500, "<html>", "Ingest failed: 500"), "Ingest failed: 500"],
    ["a plain error with a status", new Error('401: {"detail":"Invalid passphrase"}'), "Invalid passphrase"],
    ["a fetch failure", new TypeError("Failed to fetch"), "Failed to fetch"],
    ["something not an error", "423: locked", "locked"],
  ])("shows %s as %j", (_name, failure, shown) => {
    expect(cleanedMessageOf(failure)).toBe(shown);
  });
});
