import {
  clearPageSnapshot,
  readPageSnapshot,
  snapshotAgeText,
  snapshotBackendBase,
  writePageSnapshot,
} from "./pageSnapshot";
import { DEFAULT_SERVER_URL } from "../../api";

const KEY = "velmora.page_snapshot.v1.files";
const NOW = Date.UTC(2026, 0, 10, 12, 0, 0);

function store(record: Record<string, unknown>) {
  localStorage.setItem(KEY, JSON.stringify(record));
}

function record(overrides: Record<string, unknown> = {}) {
  return {
    version: 1,
    route: "files",
    savedAt: NOW - 60_000,
    expiresAt: NOW + 60_000,
    backendBase: DEFAULT_SERVER_URL,
    payload: { folder: "/home/a" },
    ...overrides,
  };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ now: NOW });
});
afterEach(() => vi.useRealTimers());

describe("snapshot identity of the server", () => {
  it("is the remembered address, else the default one", () => {
    expect(snapshotBackendBase()).toBe(DEFAULT_SERVER_URL);
    localStorage.setItem("fw_api_url", "");
    expect(snapshotBackendBase()).toBe(DEFAULT_SERVER_URL);
    localStorage.setItem("fw_api_url", "http://127.0.0.1:7480");
    expect(snapshotBackendBase()).toBe("http://127.0.0.1:7480");
  });
});

describe("readPageSnapshot", () => {
  it("gives nothing, and touches nothing, when the key is absent or empty", () => {
    expect(readPageSnapshot(KEY, "files")).toEqual({ payload: null, meta: null });
    localStorage.setItem(KEY, "");
    expect(readPageSnapshot(KEY, "files")).toEqual({ payload: null, meta: null });
    expect(localStorage.getItem(KEY)).toBe("");
  });

  it("gives the payload and meta of a fresh record of the same server", () => {
    store(record());
    expect(readPageSnapshot(KEY, "files")).toEqual({
      payload: { folder: "/home/a" },
      meta: { savedAt: NOW - 60_000, expiresAt: NOW + 60_000 },
    });
    expect(localStorage.getItem(KEY)).not.toBeNull();
  });

  it.each([
    ["another format version", record({ version: 2 }), "incompatible"],
    ["another page", record({ route: "search" }), "incompatible"],
    ["another server", record({ backendBase: "http://127.0.0.1:7500" }), "backend changed"],
    // The checks run in order: the version is judged before the expiry.
    ["an expired record of another version", record({ version: 2, expiresAt: NOW - 1 }), "incompatible"],
  ])("removes %s", (_name, stored, reason) => {
    store(stored);
    expect(readPageSnapshot(KEY, "files")).toEqual({ payload: null, meta: null, reason });
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ["not JSON", "{oops"],
    ["the JSON null", "null"],
  ])("removes text that is %s as invalid", (_n, text) => {
    localStorage.setItem(KEY, text);
    expect(readPageSnapshot(KEY, "files")).toEqual({ payload: null, meta: null, reason: "invalid" });
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("keeps an expired record, also one of another server, and answers expired on every read", () => {
    store(record({ expiresAt: NOW, backendBase: "http://elsewhere:1" }));
    const expected = { payload: null, meta: { savedAt: NOW - 60_000, expiresAt: NOW }, reason: "expired" };
    expect(readPageSnapshot(KEY, "files")).toEqual(expected);
    expect(readPageSnapshot(KEY, "files")).toEqual(expected);
    expect(localStorage.getItem(KEY)).not.toBeNull();
  });

  it("drops a record written under a stored address once discovery forgot that address", () => {
    localStorage.setItem("fw_api_url", "http://127.0.0.1:7481");
    writePageSnapshot(KEY, "files", 60_000, [1, 2]);
    expect(readPageSnapshot(KEY, "files").payload).toEqual([1, 2]);
    localStorage.removeItem("fw_api_url");
    expect(readPageSnapshot(KEY, "files").reason).toBe("backend changed");
  });
});

describe("writePageSnapshot", () => {
  it("stores the fields in order, with the library root only when one is given", () => {
    writePageSnapshot(KEY, "files", 5_000, { a: 1 });
    expect(localStorage.getItem(KEY)).toBe(
      JSON.stringify({
        version: 1,
        route: "files",
        savedAt: NOW,
        expiresAt: NOW + 5_000,
        backendBase: DEFAULT_SERVER_URL,
        payload: { a: 1 },
      }),
    );
    writePageSnapshot(KEY, "files", 5_000, null, "/library");
    expect(Object.keys(JSON.parse(localStorage.getItem(KEY) ?? "{}"))).toEqual([
      "version",
      "route",
      "savedAt",
      "expiresAt",
      "backendBase",
      "libraryRoot",
      "payload",
    ]);
  });

  it("ignores a storage that refuses the write and keeps what was there", () => {
    localStorage.setItem(KEY, "old");
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => writePageSnapshot(KEY, "files", 1_000, "x")).not.toThrow();
    setItem.mockRestore();
    expect(localStorage.getItem(KEY)).toBe("old");
  });

  it("clearPageSnapshot removes the key", () => {
    writePageSnapshot(KEY, "files", 1_000, "x");
    clearPageSnapshot(KEY);
    expect(localStorage.getItem(KEY)).toBeNull();
  });
});

describe("snapshotAgeText", () => {
  it.each([
    [0, "just now"],
    [29_000, "just now"],
    [30_000, "1 minute ago"],
    [89_000, "1 minute ago"],
    [90_000, "2 minutes ago"],
    [60 * 60_000, "60 minutes ago"],
    [-5 * 60_000, "just now"],
  ])("saved %i ms ago reads %j", (age, text) => {
    expect(snapshotAgeText(NOW - age, NOW)).toBe(text);
  });

  it("measures against the current time by default", () => {
    expect(snapshotAgeText(NOW - 150_000)).toBe("3 minutes ago");
  });
});
