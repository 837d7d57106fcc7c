import { act, renderHook } from "@testing-library/react";
import type { ArchivistReply, ArchivistState } from "../api";
import * as api from "../api";
import { useArchivistExchanges } from "./archivistExchanges";
import { ARCHIVIST_STORAGE_KEY, describeArchivistError, loadArchivistTurns } from "./archivistStore";
import { useArchivistChat } from "./useArchivistChat";
import { messageOf } from "../api";

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  sendArchivistMessage: vi.fn(),
}));
const sendArchivistMessage = vi.mocked(api.sendArchivistMessage);

const STATE: ArchivistState = {
  greeting: "Hello.",
  context: { indexed: 3 },
  provider: "archive-index",
  prompt_version: "v1",
  routing_mode: "follow_ai_preference",
  effective_route: "archive_index",
};
const REPLY: ArchivistReply = { reply: "Here.", actions: [], results: [] };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const twoViews = () => [renderHook(() => useArchivistChat()), renderHook(() => useArchivistChat())] as const;
const texts = (turns: { text: string }[]) => turns.map((turn) => turn.text);

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
  sendArchivistMessage.mockReset();
});

describe("two views on one conversation", () => {
  it("add one greeting when both ask for it", () => {
    const [bubble, page] = twoViews();
    act(() => bubble.result.current.ensureGreeting(STATE));
    act(() => page.result.current.ensureGreeting(STATE));
    expect(loadArchivistTurns()).toHaveLength(1);
    expect(texts(bubble.result.current.turns)).toEqual(texts(page.result.current.turns));
    expect(page.result.current.turns[0].text).toContain("I can see 3 indexed files.");
  });

  it("see each other's turns at once, in the order they were added", () => {
    const [bubble, page] = twoViews();
    act(() => {
      bubble.result.current.addUserTurn("from the bubble");
    });
    act(() => {
      page.result.current.addUserTurn("from the page");
    });
    expect(texts(bubble.result.current.turns)).toEqual(["from the bubble", "from the page"]);
    expect(page.result.current.history.map((entry) => entry.text)).toEqual(["from the bubble", "from the page"]);
  });

  it("clear in one empties the other, and neither needs a greeting to work again", () => {
    const [bubble, page] = twoViews();
    act(() => bubble.result.current.ensureGreeting(STATE));
    act(() => page.result.current.clear());
    expect(bubble.result.current.turns).toEqual([]);
    expect(localStorage.getItem(ARCHIVIST_STORAGE_KEY)).toBeNull();
    act(() => bubble.result.current.ensureGreeting(STATE));
    expect(page.result.current.turns).toHaveLength(1);
  });

  it("read the list again when another window changed local storage", () => {
    const [bubble] = twoViews();
    localStorage.setItem(ARCHIVIST_STORAGE_KEY, JSON.stringify([{ role: "user", text: "elsewhere" }]));
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: ARCHIVIST_STORAGE_KEY }));
    });
    expect(texts(bubble.result.current.turns)).toEqual(["elsewhere"]);
  });

  it("stop listening when the view goes", () => {
    const [bubble] = twoViews();
    const shown = bubble.result.current.turns;
    bubble.unmount();
    localStorage.setItem(ARCHIVIST_STORAGE_KEY, JSON.stringify([{ role: "user", text: "later" }]));
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", {}));
    });
    expect(bubble.result.current.turns).toBe(shown);
  });

  it("mark a consent request in both lists", () => {
    localStorage.setItem(
      ARCHIVIST_STORAGE_KEY,
      JSON.stringify([{ id: "a-1", role: "assistant", text: "Allow?", consentRequests: [{ id: "c", label: "L" }] }]),
    );
    const [bubble, page] = twoViews();
    act(() => page.result.current.markConsentResolved("a-1", "c", "denied"));
    expect(bubble.result.current.turns[0].consentRequests?.[0].resolved).toBe("denied");
  });
});

describe("a view's exchanges", () => {
  function view() {
    return renderHook(() => {
      const chat = useArchivistChat();
      return {
        chat,
        exchanges: useArchivistExchanges(chat, { message: describeArchivistError, consent: messageOf }),
      };
    });
  }

  it("are busy while one is under way, refuse a second send, and take no blank text", async () => {
    const answer = deferred<ArchivistReply>();
    sendArchivistMessage.mockReturnValue(answer.promise);
    const { result } = view();
    expect(result.current.exchanges.sendMessage("   ")).toBe(false);
    let taken = false;
    act(() => {
      taken = result.current.exchanges.sendMessage("  first  ");
    });
    expect(taken).toBe(true);
    expect(result.current.exchanges.busy).toBe(true);
    expect(result.current.exchanges.sendMessage("second")).toBe(false);
    await act(async () => answer.resolve(REPLY));
    expect(result.current.exchanges.busy).toBe(false);
    expect(sendArchivistMessage).toHaveBeenCalledTimes(1);
    expect(sendArchivistMessage.mock.calls[0][0]).toBe("first");
    expect(texts(result.current.chat.turns)).toEqual(["first", "Here."]);
  });

  it("keep separate busy flags per view", async () => {
    const answer = deferred<ArchivistReply>();
    sendArchivistMessage.mockReturnValue(answer.promise);
    const bubble = view();
    const page = view();
    act(() => {
      bubble.result.current.exchanges.sendMessage("one");
    });
    expect(page.result.current.exchanges.busy).toBe(false);
    act(() => {
      page.result.current.exchanges.sendMessage("two");
    });
    expect(sendArchivistMessage).toHaveBeenCalledTimes(2);
    await act(async () => answer.resolve(REPLY));
    expect(texts(page.result.current.chat.turns)).toEqual(["one", "two", "Here.", "Here."]);
  });

  it("store the error turn of a view that went before the failure arrived", async () => {
    const answer = deferred<ArchivistReply>();
    sendArchivistMessage.mockReturnValue(answer.promise);
    const errors = vi.spyOn(console, "error");
    const { result, unmount } = view();
    act(() => {
      result.current.exchanges.sendMessage("hello");
    });
    unmount();
    await act(async () => answer.reject(new Error("404: Not Found")));
    const turns = loadArchivistTurns();
    expect(texts(turns)).toEqual(["hello", describeArchivistError(new Error("404"))]);
    expect(turns[1].error).toBe(true);
    expect(errors).not.toHaveBeenCalled();
  });

  it("clear busy when local storage refuses every write", async () => {
    sendArchivistMessage.mockResolvedValue(REPLY);
    const { result } = view();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    await act(async () => {
      result.current.exchanges.sendMessage("hello");
    });
    expect(result.current.exchanges.busy).toBe(false);
    expect(texts(result.current.chat.turns).at(-1)).toBe("Here.");
  });
});
