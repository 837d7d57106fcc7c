import type { ArchivistReply, ArchivistState } from "../api";
import { onWindowEvents } from "../platform";
import {
  ARCHIVIST_MEMORY_EVENT,
  ARCHIVIST_STORAGE_KEY,
  NOT_AVAILABLE_TEXT,
  commitArchivistChange,
  describeArchivistError,
  greetingText,
  loadArchivistTurns,
  parseStoredTurns,
  saveArchivistTurns,
  toServerHistory,
  uniqueId,
  withAssistantTurn,
  withConsentResolved,
  withErrorTurn,
  withGreeting,
  withUserTurn,
  type ArchivistTurn,
} from "./archivistStore";

const AT = "2026-05-01T10:00:00.000Z";
const turn = (id: string, extra: Partial<ArchivistTurn> = {}): ArchivistTurn => ({
  id,
  role: "assistant",
  text: `text of ${id}`,
  createdAt: AT,
  ...extra,
});
const stored = (value: unknown) => localStorage.setItem(ARCHIVIST_STORAGE_KEY, JSON.stringify(value));

const STATE: ArchivistState = {
  greeting: "Hello, I keep your archive.",
  context: { indexed: 2 },
  provider: "archive-index",
  prompt_version: "archivist-v3",
  routing_mode: "follow_ai_preference",
  effective_route: "archive_index",
};

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("reading the stored conversation", () => {
  it.each<[string, unknown, Partial<ArchivistTurn>[]]>([
    [
      "a role other than user or assistant",
      [
        { role: "system", text: "x" },
        { role: "user", text: "kept" },
      ],
      [{ text: "kept" }],
    ],
    ["a text that is a number", [{ role: "user", text: 42 }], []],
    ["entries that are no objects", [null, "user", ["user", "x"], { role: "assistant", text: "" }], [{ text: "" }]],
    [
      "consent requests that are not a list",
      [{ role: "assistant", text: "a", consentRequests: "approve all" }],
      [{ text: "a", consentRequests: undefined }],
    ],
    [
      "a provider that is an object",
      [{ role: "assistant", text: "a", provider: { name: "x" } }],
      [{ provider: undefined }],
    ],
    [
      "counts that are text",
      [{ role: "assistant", text: "a", actionCount: "3", resultCount: 2 }],
      [{ actionCount: undefined, resultCount: 2 }],
    ],
    [
      "text fields of other types",
      [{ role: "user", text: "a", createdAt: 17, promptVersion: [], transcriptPath: true, error: "yes" }],
      [{ createdAt: undefined, promptVersion: undefined, transcriptPath: undefined, error: undefined }],
    ],
  ])("drops %s and keeps the rest", (_case, value, expected) => {
    stored(value);
    const turns = loadArchivistTurns();
    expect(turns).toHaveLength(expected.length);
    expected.forEach((fields, index) => {
      for (const [key, wanted] of Object.entries(fields)) {
        expect(turns[index][key as keyof ArchivistTurn]).toEqual(wanted);
      }
    });
  });

  it("keeps consent requests with a text id and label, with their own members, and only known resolutions", () => {
    stored([
      {
        role: "assistant",
        text: "a",
        consentRequests: [
          {
            id: "c1",
            label: "Review ontology",
            detail: "Classify again",
            kind: "ontology_review",
            resolved: "approved",
          },
          { id: "c2", label: "Treat forms", detail: { long: true }, resolved: "maybe" },
          { id: 3, label: "numeric id" },
          { id: "c4" },
          "c5",
        ],
      },
    ]);
    expect(loadArchivistTurns()[0].consentRequests).toEqual([
      { id: "c1", label: "Review ontology", detail: "Classify again", kind: "ontology_review", resolved: "approved" },
      { id: "c2", label: "Treat forms" },
    ]);
  });

  it.each([
    ["not JSON", "{not json"],
    ["JSON that is no list", '{"role":"user","text":"x"}'],
    ["an empty text", ""],
  ])("reads %s as empty and leaves it stored until the next save", (_case, text) => {
    localStorage.setItem(ARCHIVIST_STORAGE_KEY, text);
    expect(loadArchivistTurns()).toEqual([]);
    expect(localStorage.getItem(ARCHIVIST_STORAGE_KEY)).toBe(text);
    commitArchivistChange((turns) => withUserTurn(turns, "hello", new Date(AT)).turns);
    expect(JSON.parse(localStorage.getItem(ARCHIVIST_STORAGE_KEY) ?? "")).toHaveLength(1);
  });

  it("keeps the newest 80 of 85 stored turns, and the next change stores 80", () => {
    stored(Array.from({ length: 85 }, (_, index) => turn(`t${index}`)));
    const turns = loadArchivistTurns();
    expect(turns).toHaveLength(80);
    expect(turns[0].id).toBe("t5");
    expect(turns[79].id).toBe("t84");
    commitArchivistChange((list) => withUserTurn(list, "one more", new Date(AT)).turns);
    const after = JSON.parse(localStorage.getItem(ARCHIVIST_STORAGE_KEY) ?? "[]") as ArchivistTurn[];
    expect(after).toHaveLength(80);
    expect(after[0].id).toBe("t6");
    expect(after[79].text).toBe("one more");
  });
});

describe("turn ids", () => {
  it.each<[string, unknown[], string[]]>([
    ["repeated ids", [turn("user-5"), turn("user-5"), turn("user-5")], ["user-5", "user-5-2", "user-5-3"]],
    ["a repeat whose suffix is taken", [turn("a"), turn("a-2"), turn("a")], ["a", "a-2", "a-3"]],
    [
      "missing ids, from role and creation time",
      [
        { role: "user", text: "x", createdAt: AT },
        { role: "assistant", text: "y", createdAt: AT, error: true },
        { role: "assistant", text: "z" },
        { role: "assistant", text: "w", id: 7 },
      ],
      [`user-${Date.parse(AT)}`, `assistant-error-${Date.parse(AT)}`, "assistant-0", "assistant-0-2"],
    ],
  ])("are unique on read: %s", (_case, value, ids) => {
    stored(value);
    expect(loadArchivistTurns().map((t) => t.id)).toEqual(ids);
    // The same stored value gives the same ids every time, so a mark finds its turn.
    expect(loadArchivistTurns().map((t) => t.id)).toEqual(ids);
  });

  it("gives turns made in the same millisecond different ids", () => {
    const now = new Date(AT);
    const first = withUserTurn([], "a", now);
    const second = withUserTurn(first.turns, "b", now);
    const third = withErrorTurn(second.turns, "c", now);
    const fourth = withErrorTurn(third.turns, "d", now);
    expect([first, second, third, fourth].map(({ turn: t }) => t.id)).toEqual([
      `user-${now.getTime()}`,
      `user-${now.getTime()}-2`,
      `assistant-error-${now.getTime()}`,
      `assistant-error-${now.getTime()}-2`,
    ]);
  });

  it("uniqueId takes the first free suffix", () => {
    expect(uniqueId("x", new Set(["x", "x-2", "x-4"]))).toBe("x-3");
    expect(uniqueId("y", new Set(["x"]))).toBe("y");
  });
});

describe("toServerHistory", () => {
  it("keeps the newest 16 usable turns as stored; error, blank and undated turns stay out", () => {
    const turns: ArchivistTurn[] = [];
    for (let index = 0; index < 20; index += 1) {
      const createdAt = new Date(Date.parse(AT) + index * 1000).toISOString();
      turns.push({ id: `u${index}`, role: index % 2 ? "assistant" : "user", text: `  turn ${index}\n`, createdAt });
      if (index % 5 === 4) turns.push({ id: `e${index}`, role: "assistant", text: "failed", createdAt, error: true });
      if (index % 7 === 6) turns.push({ id: `b${index}`, role: "user", text: " \n\t", createdAt });
      if (index % 6 === 5) turns.push({ id: `d${index}`, role: "user", text: "no date", createdAt: "yesterday" });
    }
    expect(toServerHistory(turns)).toEqual(
      Array.from({ length: 16 }, (_, offset) => ({
        role: (offset + 4) % 2 ? "assistant" : "user",
        text: `  turn ${offset + 4}\n`,
        at: new Date(Date.parse(AT) + (offset + 4) * 1000).toISOString(),
      })),
    );
  });

  it("gives nothing for an empty conversation", () => {
    expect(toServerHistory([])).toEqual([]);
  });
});

describe("the greeting", () => {
  it.each([
    [0, "I can see 0 indexed files."],
    [1, "I can see 1 indexed file."],
    [2, "I can see 2 indexed files."],
  ])("for %i items says %j", (indexed, sentence) => {
    expect(greetingText({ ...STATE, context: { indexed } })).toBe(
      `Hello, I keep your archive.\n\n${sentence} Local history is kept on this device so the pane and bubble stay in sync.`,
    );
  });

  it("is added only to an empty list, with the state's provider and prompt version", () => {
    const now = new Date(AT);
    const [greeting] = withGreeting([], STATE, now);
    expect(greeting).toMatchObject({
      id: `greeting-${now.getTime()}`,
      role: "assistant",
      createdAt: AT,
      provider: "archive-index",
      promptVersion: "archivist-v3",
    });
    const existing = [turn("x")];
    expect(withGreeting(existing, STATE, now)).toBe(existing);
  });
});

describe("the assistant's turn", () => {
  const reply: ArchivistReply = { reply: "Found it", actions: [], results: [{}, {}], provider: "local" };

  it("takes the counts, the provider and an empty list when the reply brought no consent requests", () => {
    const { turn: made } = withAssistantTurn([], reply, new Date(AT));
    expect(made).toMatchObject({
      text: "Found it",
      actionCount: 0,
      resultCount: 2,
      provider: "local",
      consentRequests: [],
    });
    expect(made.id).toBe(`assistant-${Date.parse(AT)}`);
  });

  it.each([
    ["no actions", { reply: "x", results: [] }],
    ["no results", { reply: "x", actions: [] }],
    ["no reply text", { actions: [], results: [] }],
  ])("fails for a reply with %s", (_case, broken) => {
    expect(() => withAssistantTurn([], broken as unknown as ArchivistReply, new Date(AT))).toThrow();
  });
});

describe("markConsentResolved", () => {
  it("marks only the named request of the named turn", () => {
    const requests = [
      { id: "c1", label: "A" },
      { id: "c2", label: "B" },
    ];
    const turns = [turn("t1", { consentRequests: requests }), turn("t2", { consentRequests: requests }), turn("t3")];
    const marked = withConsentResolved(turns, "t2", "c1", "approved");
    expect(marked[0]).toBe(turns[0]);
    expect(marked[1].consentRequests).toEqual([{ id: "c1", label: "A", resolved: "approved" }, requests[1]]);
    expect(marked[2]).toBe(turns[2]);
  });
});

describe("saving", () => {
  it("announces every save, also one that changes nothing", () => {
    const heard = vi.fn();
    const stop = onWindowEvents([ARCHIVIST_MEMORY_EVENT], heard);
    commitArchivistChange((turns) => turns);
    saveArchivistTurns([]);
    stop();
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("drops the oldest turns until a refused write fits, keeping the newest", () => {
    const original = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key, value) {
      if ((JSON.parse(value) as unknown[]).length > 3) throw new DOMException("full", "QuotaExceededError");
      original.call(this, key, value);
    });
    const turns = Array.from({ length: 10 }, (_, index) => turn(`t${index}`));
    expect(saveArchivistTurns(turns)?.map((t) => t.id)).toEqual(["t7", "t8", "t9"]);
    expect(loadArchivistTurns().map((t) => t.id)).toEqual(["t7", "t8", "t9"]);
  });

  it("never throws when nothing fits; the change stays in the view and nothing is announced", () => {
    stored([turn("old")]);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const heard = vi.fn();
    const stop = onWindowEvents([ARCHIVIST_MEMORY_EVENT], heard);
    const shown = commitArchivistChange((turns) => withUserTurn(turns, "new", new Date(AT)).turns);
    stop();
    expect(shown.map((t) => t.text)).toEqual(["text of old", "new"]);
    expect(heard).not.toHaveBeenCalled();
    expect(parseStoredTurns(localStorage.getItem(ARCHIVIST_STORAGE_KEY)).map((t) => t.id)).toEqual(["old"]);
  });
});

describe("describeArchivistError", () => {
  it.each<[string, unknown, string]>([
    ["a 404 answer", new Error("404: Not Found"), NOT_AVAILABLE_TEXT],
    ["404 anywhere in the message", new Error("proxy said 404 somewhere"), NOT_AVAILABLE_TEXT],
    ["another status", new Error("500: database is locked"), "500: database is locked"],
    ["a fetch failure", new TypeError("Failed to fetch"), "Failed to fetch"],
    ["a thrown text", "plain words", "plain words"],
  ])("for %s", (_case, failure, text) => {
    expect(describeArchivistError(failure)).toBe(text);
  });
});
