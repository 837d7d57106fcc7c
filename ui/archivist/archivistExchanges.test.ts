// @vitest-environment node
// The two exchanges against a local HTTP server that records what the interface sends.
import { messageOf, setServerBase, type ArchivistReply, type ChatHistoryEntry, type ConsentAnswer } from "../api";
import {
  asCompatibleServer,
  resetBrowserState,
  startTestServer,
  type Reply,
  type TestServer,
} from "../api/test-support";
import {
  consentAnswerUnderWay,
  runMessageExchange,
  startConsentExchange,
  type ExchangeChat,
} from "./archivistExchanges";
import {
  ARCHIVIST_STORAGE_KEY,
  archivistOperations,
  describeArchivistError,
  loadArchivistTurns,
  toServerHistory,
  type ArchivistTurn,
} from "./archivistStore";

interface ChatBody {
  message: string;
  history: ChatHistoryEntry[];
  consent?: ConsentAnswer;
}

let server: TestServer;
let answer: (body: ChatBody) => Reply | Promise<Reply>;
const chatBodies = () =>
  server
    .calls()
    .filter((request) => request.url === "/api/archivist/chat")
    .map((request) => JSON.parse(request.body.toString("utf8")) as ChatBody);

const REPLY: ArchivistReply = { reply: "Done.", actions: [{}], results: [], provider: "archive-index" };
const REQUEST = { id: "c-1", label: "Review ontology", detail: "Classify all 2 items again", kind: "x" };

beforeAll(async () => {
  server = await startTestServer(
    asCompatibleServer((request) => answer(JSON.parse(request.body.toString("utf8")) as ChatBody)),
  );
});
afterAll(() => server.close());
beforeEach(() => {
  resetBrowserState();
  setServerBase(server.base);
  server.requests.length = 0;
  answer = () => ({ body: REPLY });
});

/** A view's chat as the hook gives it: the operations, and the history of the list it shows. */
function viewChat(): ExchangeChat {
  return { ...archivistOperations(() => {}), history: toServerHistory(loadArchivistTurns()) };
}
const store = (turns: ArchivistTurn[]) => localStorage.setItem(ARCHIVIST_STORAGE_KEY, JSON.stringify(turns));
const texts = () => loadArchivistTurns().map((turn) => turn.text);

function deferred() {
  let release!: () => void;
  const gate = new Promise<void>((done) => (release = done));
  return { gate, release };
}

describe("sending a message", () => {
  it("carries the newest 15 usable turns and the new message, then stores the reply", async () => {
    const turns: ArchivistTurn[] = [];
    for (let index = 0; index < 20; index += 1) {
      const createdAt = new Date(Date.UTC(2026, 0, 1, 0, 0, index)).toISOString();
      turns.push({ id: `t${index}`, role: index % 2 ? "assistant" : "user", text: `turn ${index}`, createdAt });
      if (index % 4 === 0) turns.push({ id: `e${index}`, role: "assistant", text: "failed", createdAt, error: true });
      if (index % 6 === 0) turns.push({ id: `b${index}`, role: "user", text: "   ", createdAt });
    }
    store(turns);
    await runMessageExchange("find harbour", viewChat(), describeArchivistError);

    const [body] = chatBodies();
    expect(body.message).toBe("find harbour");
    expect(body.history.map((entry) => entry.text)).toEqual([
      ...Array.from({ length: 15 }, (_, index) => `turn ${index + 5}`),
      "find harbour",
    ]);
    const stored = loadArchivistTurns();
    const userTurn = stored.at(-2) as ArchivistTurn;
    expect(body.history[15]).toEqual({ role: "user", text: "find harbour", at: userTurn.createdAt });
    expect(body.history[0].at).toBe(turns.find((turn) => turn.id === "t5")?.createdAt);
    expect(stored.at(-1)).toMatchObject({ role: "assistant", text: "Done.", actionCount: 1, resultCount: 0 });
  });

  it.each<[string, () => Reply, string]>([
    ["a 404", () => ({ status: 404, body: "Not Found" }), describeArchivistError(new Error("404"))],
    [
      "a refusal",
      () => ({ status: 400, body: { detail: "The message is empty." } }),
      '400: {"detail":"The message is empty."}',
    ],
    ["a reply without results", () => ({ body: { reply: "x", actions: [] } }), "The Archivist's reply"],
  ])("after %s keeps the user turn and adds an error turn that is never sent back", async (_case, reply, text) => {
    answer = reply;
    await runMessageExchange("hello", viewChat(), describeArchivistError);
    const [user, error] = loadArchivistTurns();
    expect(user).toMatchObject({ role: "user", text: "hello" });
    expect(error.error).toBe(true);
    expect(error.text.startsWith(text)).toBe(true);
    expect(toServerHistory(loadArchivistTurns()).map((entry) => entry.text)).toEqual(["hello"]);
  });
});

describe("answering a consent request", () => {
  beforeEach(() => {
    store([
      {
        id: "assistant-1",
        role: "assistant",
        text: "Allow it?",
        createdAt: "2026-01-01T00:00:00.000Z",
        consentRequests: [REQUEST],
      },
    ]);
  });

  it("sends the request whole with the decision, then marks it and stores the answer", async () => {
    const run = startConsentExchange("assistant-1", REQUEST, "approve", viewChat(), messageOf);
    await run;
    const [body] = chatBodies();
    expect(body.message).toBe("Allowed: Review ontology");
    expect(body.consent).toEqual({ decision: "approve", request: REQUEST });
    expect(body.history.at(-1)?.text).toBe("Allowed: Review ontology");
    expect(loadArchivistTurns()[0].consentRequests?.[0].resolved).toBe("approved");
    expect(texts()).toEqual(["Allow it?", "Allowed: Review ontology", "Done."]);
  });

  it("sends one answer when two views, or two clicks, answer while it is under way, and none once resolved", async () => {
    const { gate, release } = deferred();
    answer = async () => {
      await gate;
      return { body: REPLY };
    };
    const first = startConsentExchange("assistant-1", REQUEST, "approve", viewChat(), messageOf);
    expect(first).not.toBeNull();
    expect(consentAnswerUnderWay("assistant-1", "c-1")).toBe(true);
    expect(startConsentExchange("assistant-1", REQUEST, "approve", viewChat(), messageOf)).toBeNull();
    expect(startConsentExchange("assistant-1", REQUEST, "deny", viewChat(), messageOf)).toBeNull();
    release();
    await first;
    expect(consentAnswerUnderWay("assistant-1", "c-1")).toBe(false);
    // The other view still shows the request open; the stored conversation knows better.
    expect(startConsentExchange("assistant-1", REQUEST, "deny", viewChat(), messageOf)).toBeNull();
    expect(chatBodies()).toHaveLength(1);
  });

  it.each<[string, "approve" | "deny", string]>([
    ["Allowed", "approve", "409: That request was decided elsewhere."],
    ["Denied", "deny", "409: That request was decided elsewhere."],
  ])(
    "a failed %s answer keeps its user turn, adds the error and leaves the request open",
    async (word, decision, text) => {
      answer = () => ({ status: 409, body: "That request was decided elsewhere." });
      await startConsentExchange("assistant-1", REQUEST, decision, viewChat(), messageOf);
      const turns = loadArchivistTurns();
      expect(turns.map((turn) => turn.text)).toEqual(["Allow it?", `${word}: Review ontology`, text]);
      expect(turns[0].consentRequests?.[0].resolved).toBeUndefined();

      answer = () => ({ body: REPLY });
      await startConsentExchange("assistant-1", REQUEST, decision, viewChat(), messageOf);
      expect(chatBodies()).toHaveLength(2);
      expect(loadArchivistTurns()[0].consentRequests?.[0].resolved).toBe(
        decision === "approve" ? "approved" : "denied",
      );
    },
  );
});
