// @vitest-environment node
import { setServerBase } from "./discovery";
import {
  copyTextQuietly,
  openPathQuietly,
  openWorkingCopy,
  parseIsoDate,
  revealPathQuietly,
  revealWorkingCopy,
  timelineAnchor,
  timelineAnchorSource,
} from "./helpers";
import type { FrameworkRecord } from "./records";
import { asCompatibleServer, resetBrowserState, startTestServer, type Handler, type TestServer } from "./test-support";

const item = (fields: Record<string, unknown>): FrameworkRecord => ({ path: "p", title: "t", ...fields });

describe("timelineAnchor", () => {
  const localNoon = new Date(2024, 2, 5, 12, 30).getTime();
  it.each<[string, Record<string, unknown>, number]>([
    [
      "a word first, then a full ISO midnight",
      { timeline_anchor_at: "someday", imported_at: "2024-03-05T00:00:00.000Z" },
      Date.UTC(2024, 2, 5),
    ],
    ["a date alone as midnight UTC", { imported_at: "2024-03-05" }, Date.UTC(2024, 2, 5)],
    ["a year and month", { added_at: "2024-03" }, Date.UTC(2024, 2, 1)],
    ["a year alone", { created_at: "2024" }, Date.UTC(2024, 0, 1)],
    ["a year and month with a local time", { added_at: "2024-03T12:30" }, new Date(2024, 2, 1, 12, 30).getTime()],
    ["a year alone with a UTC time", { created_at: "2024T10:00Z" }, Date.UTC(2024, 0, 1, 10)],
    ["a date-time without a zone as local time", { indexed_at: "2024-03-05T12:30" }, localNoon],
    ["an offset", { modified_at: "2024-03-05T10:00:00+02:00" }, Date.UTC(2024, 2, 5, 8)],
    [
      "the field order, not the earliest date",
      { last_reweighted_at: "2000-01-01", updated_at: "2030-01-01" },
      Date.UTC(2030, 0, 1),
    ],
    [
      "the first field before the others",
      { timeline_anchor_at: "2021-06-01", imported_at: "2020-01-01" },
      Date.UTC(2021, 5, 1),
    ],
    [
      "empty, null and numbers skipped",
      { timeline_anchor_at: "", imported_at: null, indexed_at: 1700000000000, original_created_at: "2022-02-02" },
      Date.UTC(2022, 1, 2),
    ],
    ["texts that only look like numbers", { timeline_anchor_at: "3", imported_at: "12/05/2024" }, 0],
    ["an impossible date", { imported_at: "2024-13-45" }, 0],
    ["no date fields", {}, 0],
  ])("reads %s", (_name, fields, expected) => {
    expect(timelineAnchor(item(fields))).toBe(expected);
  });
});

describe("parseIsoDate", () => {
  // Full dates in UTC or at an offset are read without the general parser; every form must agree with it.
  it.each([
    "2024-03-05",
    "2024-02-29",
    "2024-02-30",
    "2024-03-05T00:00:00.000Z",
    "2024-03-05T23:59:59.999Z",
    "2024-03-05T10:15Z",
    "2024-03-05T10:15:30+05:30",
    "2024-03-05T10:15:30.123-09:45",
    "2024-03-05T10:15:30.5Z",
    "2024-03-05T10:15:30.1234Z",
    "2024-03-05T24:00Z",
    "2024-03-05T10:15:60Z",
    "2024-03-05T10:15+24:00",
    "2024-03-05T10:15",
    "2024T10:15Z",
    "2024-03T10:15Z",
    "2024-03",
    "2024",
    "0099-01-01",
    "0100-01-01T01:02:03Z",
    "2024-00-05",
    "2024-03-32",
  ])("reads %s as the general parser does", (text) => {
    const general = Date.parse(text);
    expect(parseIsoDate(text)).toBe(Number.isNaN(general) ? null : general);
  });
});

describe("timelineAnchorSource", () => {
  it.each<[string, Record<string, unknown>, { field: string; text: string; dateOnly: boolean } | null]>([
    [
      "a date alone",
      { timeline_anchor_at: "soon", imported_at: "2026-05-06" },
      { field: "imported_at", text: "2026-05-06", dateOnly: true },
    ],
    ["a year and month", { added_at: "2026-05" }, { field: "added_at", text: "2026-05", dateOnly: true }],
    [
      "a date with a time",
      { indexed_at: "2026-05-06T10:00:00Z" },
      { field: "indexed_at", text: "2026-05-06T10:00:00Z", dateOnly: false },
    ],
    ["nothing that parses", { imported_at: "05/06/2026" }, null],
  ])("names the text that anchored %s", (_name, fields, expected) => {
    const source = timelineAnchorSource(item(fields));
    expect(source && { field: source.field, text: source.text, dateOnly: source.dateOnly }).toEqual(expected);
    expect(source?.time ?? 0).toBe(timelineAnchor(item(fields)));
  });
});

describe("path actions", () => {
  let server: TestServer;
  let handler: Handler;
  beforeAll(async () => {
    server = await startTestServer(asCompatibleServer((request) => handler(request)));
  });
  afterAll(() => server.close());
  beforeEach(() => {
    resetBrowserState();
    setServerBase(server.base);
    server.requests.length = 0;
    handler = () => ({ body: {} });
  });
  const sent = () => server.calls().map((r) => `${r.method} ${r.url} ${r.body.toString()}`);

  it("send nothing for an empty path", async () => {
    await openPathQuietly("");
    await revealPathQuietly(undefined);
    expect(sent()).toEqual([]);
  });

  it("finish normally when the server fails", async () => {
    handler = () => ({ status: 500, body: "cannot open" });
    await expect(openPathQuietly("/srv/a.pdf")).resolves.toBeUndefined();
    await expect(revealPathQuietly("/srv/a.pdf")).resolves.toBeUndefined();
    expect(sent()).toEqual([
      'POST /api/system/open-path {"path":"/srv/a.pdf"}',
      'POST /api/system/reveal-path {"path":"/srv/a.pdf"}',
    ]);
  });

  it("open the working copy named by the item's detail", async () => {
    handler = (request) =>
      request.url.startsWith("/api/frameworks/detail")
        ? { body: { path: "a b", title: "t", copy_path: "/work/a b.pdf" } }
        : { body: {} };
    await openWorkingCopy({ path: "a b" });
    await revealWorkingCopy("a b");
    expect(sent()).toEqual([
      "GET /api/frameworks/detail?path=a%20b ",
      'POST /api/system/open-path {"path":"/work/a b.pdf"}',
      "GET /api/frameworks/detail?path=a%20b ",
      'POST /api/system/reveal-path {"path":"/work/a b.pdf"}',
    ]);
  });

  it("send an empty body when the detail has no working copy", async () => {
    handler = () => ({ body: { path: "x", title: "t" } });
    await openWorkingCopy({ path: "x" });
    expect(sent()[1]).toBe("POST /api/system/open-path {}");
  });

  it("reject and reveal nothing when the detail lookup fails", async () => {
    handler = () => ({ status: 500, body: "lookup failed" });
    await expect(revealWorkingCopy({ path: "x" })).rejects.toThrow("500: lookup failed");
    expect(sent()).toEqual(["GET /api/frameworks/detail?path=x "]);
  });
});

describe("copyTextQuietly", () => {
  const globals = globalThis as Record<string, unknown>;
  const original = Object.getOwnPropertyDescriptor(globalThis, "navigator");
  afterEach(() => {
    if (original) Object.defineProperty(globalThis, "navigator", original);
  });
  const withClipboard = (clipboard: unknown) =>
    Object.defineProperty(globals, "navigator", { value: { clipboard }, configurable: true });

  it("writes a non-empty text and skips an empty one", async () => {
    const written: string[] = [];
    withClipboard({ writeText: async (text: string) => void written.push(text) });
    await copyTextQuietly("");
    await copyTextQuietly("/srv/a.pdf");
    expect(written).toEqual(["/srv/a.pdf"]);
  });

  it.each([
    ["no clipboard", undefined],
    ["a refused write", { writeText: () => Promise.reject(new Error("denied")) }],
  ])("finishes normally with %s", async (_name, clipboard) => {
    withClipboard(clipboard);
    await expect(copyTextQuietly("text")).resolves.toBeUndefined();
  });
});
