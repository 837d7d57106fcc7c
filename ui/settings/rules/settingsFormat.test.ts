import {
  base64UrlDecode,
  base64UrlEncode,
  formatStatusLabel,
  randomBytes,
  summariseOllamaDiagnostics,
  uniqueNonEmpty,
  unmaskSecret,
} from "./settingsFormat";

describe("formatStatusLabel", () => {
  it.each([
    ["reserved_unverified", "pending verification"],
    ["not_configured", "not configured"],
    ["", ""],
    ["reserved_unverified_reserved_unverified", "pending verification reserved unverified"],
    ["connected", "connected"],
  ])("%o reads %o", (status, label) => {
    expect(formatStatusLabel(status)).toBe(label);
  });
});

describe("unmaskSecret", () => {
  it.each<[string | null | undefined, string]>([
    ["***", ""],
    ["", ""],
    [undefined, ""],
    [null, ""],
    ["sk-live", "sk-live"],
    ["****", "****"],
  ])("%o gives %o", (value, shown) => {
    expect(unmaskSecret(value)).toBe(shown);
  });
});

it("uniqueNonEmpty keeps the first of each non-empty value in order", () => {
  expect(uniqueNonEmpty(["a", "", "b", "a"])).toEqual(["a", "b"]);
  expect(uniqueNonEmpty(["", ""])).toEqual([]);
});

describe("base64url", () => {
  it.each<[number[], string]>([
    [[0xfb, 0xff], "-_8"],
    [[], ""],
    [[0], "AA"],
    [[0xff, 0xee, 0xdd], "_-7d"],
  ])("%o ↔ %o", (bytes, text) => {
    expect(base64UrlEncode(new Uint8Array(bytes))).toBe(text);
    expect([...base64UrlDecode(text)]).toEqual(bytes);
  });

  it("encodes an ArrayBuffer and a view onto part of one alike", () => {
    const buffer = new Uint8Array([9, 0xfb, 0xff, 9]).buffer;
    expect(base64UrlEncode(buffer.slice(1, 3))).toBe("-_8");
    expect(base64UrlEncode(new Uint8Array(buffer, 1, 2))).toBe("-_8");
  });

  it("round-trips random bytes of every length up to 40", () => {
    for (let n = 0; n <= 40; n += 1) {
      const bytes = randomBytes(n);
      expect(bytes).toHaveLength(n);
      expect(base64UrlDecode(base64UrlEncode(bytes))).toEqual(bytes);
    }
  });
});

it("summariseOllamaDiagnostics names each address tried, with its model count", () => {
  expect(
    summariseOllamaDiagnostics([
      { ok: true, base_url: "http://localhost:11434", models: ["a"] },
      { ok: false, base_url: "http://127.0.0.1:11434", models: [] },
    ]),
  ).toBe("ok http://localhost:11434 (1 models) / fail http://127.0.0.1:11434");
  expect(summariseOllamaDiagnostics([])).toBe("");
});
