import { onWindowEvents, raiseWindowEvent, readStorage, readStoredJson, removeStorage, writeStorage } from ".";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
  sessionStorage.clear();
});

describe("guarded storage", () => {
  it("reads, writes and removes in the storage it is told", () => {
    writeStorage("sessionStorage", "k", "v");
    expect(readStorage("sessionStorage", "k")).toBe("v");
    expect(readStorage("localStorage", "k")).toBeNull();
    removeStorage("sessionStorage", "k");
    expect(sessionStorage.getItem("k")).toBeNull();
  });

  it.each(["getItem", "setItem", "removeItem"] as const)("survives a storage whose %s throws", (method) => {
    vi.spyOn(Storage.prototype, method).mockImplementation(() => {
      throw new DOMException("refused", "SecurityError");
    });
    expect(() => writeStorage("localStorage", "k", "v")).not.toThrow();
    expect(() => removeStorage("localStorage", "k")).not.toThrow();
    expect(() => readStorage("localStorage", "k")).not.toThrow();
  });

  it("tells whether a write was stored", () => {
    expect(writeStorage("localStorage", "k", "v")).toBe(true);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(writeStorage("localStorage", "k", "w")).toBe(false);
    expect(readStorage("localStorage", "k")).toBe("v");
  });

  it("reads a storage that refuses reading as empty", () => {
    localStorage.setItem("k", "v");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("refused", "SecurityError");
    });
    expect(readStorage("localStorage", "k")).toBeNull();
    expect(readStoredJson("k")).toBeUndefined();
  });

  it("survives a storage that cannot even be reached", () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readStorage("localStorage", "k")).toBeNull();
    expect(() => writeStorage("localStorage", "k", "v")).not.toThrow();
  });

  it.each<[string, string | null, unknown]>([
    ["JSON", '{"a":1}', { a: 1 }],
    ["text that is not JSON", "{nope", undefined],
    ["an empty text", "", undefined],
    ["nothing", null, undefined],
  ])("reads stored %s", (_name, text, value) => {
    if (text !== null) localStorage.setItem("j", text);
    expect(readStoredJson("j")).toEqual(value);
  });
});

describe("window events", () => {
  it("calls the listener for each named event until it stops listening", () => {
    const heard = vi.fn();
    const stop = onWindowEvents(["velmora:a", "velmora:b"], heard);
    raiseWindowEvent("velmora:a");
    raiseWindowEvent("velmora:b");
    raiseWindowEvent("velmora:c");
    expect(heard).toHaveBeenCalledTimes(2);
    stop();
    raiseWindowEvent("velmora:a");
    expect(heard).toHaveBeenCalledTimes(2);
  });
});
