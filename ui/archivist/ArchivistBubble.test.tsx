import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ArchivistReply, ArchivistState } from "../api";
import * as api from "../api";
import { ArchivistBubble, BACKEND_NOT_READY_TEXT } from "./ArchivistBubble";
import { ARCHIVIST_STORAGE_KEY, NOT_AVAILABLE_TEXT, loadArchivistTurns, type ArchivistTurn } from "./archivistStore";

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  getArchivistState: vi.fn(),
  sendArchivistMessage: vi.fn(),
}));
const getArchivistState = vi.mocked(api.getArchivistState);
const sendArchivistMessage = vi.mocked(api.sendArchivistMessage);

const STATE: ArchivistState = {
  greeting: "Hello.",
  context: { indexed: 1 },
  provider: "archive-index",
  prompt_version: "archivist-v3",
  routing_mode: "follow_ai_preference",
  effective_route: "archive_index",
};
const REPLY: ArchivistReply = {
  reply: "Found nothing.",
  actions: [],
  results: [],
  provider: "local",
  prompt_version: "p7",
};
const AT = "2026-05-01T10:00:00.000Z";

const flush = () => act(async () => {});
const store = (turns: Partial<ArchivistTurn>[]) => localStorage.setItem(ARCHIVIST_STORAGE_KEY, JSON.stringify(turns));
const items = () => within(screen.getByRole("list", { name: "Archivist conversation" })).queryAllByRole("listitem");
const field = () => screen.getByRole("textbox", { name: "Message to archivist" });

async function openBubble(state: ArchivistState | Error = STATE) {
  if (state instanceof Error) getArchivistState.mockRejectedValue(state);
  else getArchivistState.mockResolvedValue(state);
  render(<ArchivistBubble />);
  await flush();
  await userEvent.click(screen.getByRole("button", { name: "Open archivist" }));
}

afterEach(() => {
  localStorage.clear();
  getArchivistState.mockReset();
  sendArchivistMessage.mockReset();
});

describe("ArchivistBubble", () => {
  it("starts closed, opens on the button, and on an empty conversation shows the greeting alone", async () => {
    getArchivistState.mockResolvedValue(STATE);
    render(<ArchivistBubble />);
    await flush();
    expect(screen.queryByRole("region", { name: "Archivist" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Open archivist" }));
    expect(screen.getByTestId("archivist-bubble-subtitle")).toHaveTextContent(/^1 indexed files$/);
    expect(items()).toHaveLength(1);
    expect(items()[0]).toHaveTextContent("I can see 1 indexed file.");
  });

  it("without a state, on an empty conversation, stores the one error turn; a later state adds no greeting", async () => {
    await openBubble(new TypeError("Failed to fetch"));
    expect(screen.getByTestId("archivist-bubble-subtitle")).toHaveTextContent("Archive assistant");
    expect(items().map((item) => item.textContent)).toEqual([BACKEND_NOT_READY_TEXT]);
    expect(loadArchivistTurns()).toMatchObject([{ text: BACKEND_NOT_READY_TEXT, error: true }]);

    getArchivistState.mockResolvedValue(STATE);
    render(<ArchivistBubble />);
    await flush();
    expect(loadArchivistTurns()).toHaveLength(1);
  });

  it("without a state and with turns stored, adds nothing", async () => {
    store([{ role: "user", text: "earlier", createdAt: AT }]);
    await openBubble(new Error("500: down"));
    expect(items().map((item) => item.textContent)).toEqual(["earlier"]);
  });

  it.each<[string, Partial<ArchivistTurn>, string[]]>([
    [
      "counts above 0",
      { provider: "local", promptVersion: "p7", actionCount: 2, resultCount: 3 },
      ["local", "p7", "2 actions", "3 matches"],
    ],
    ["counts of 0", { provider: "local", promptVersion: "p7", actionCount: 0, resultCount: 0 }, ["local", "p7"]],
    ["only a prompt version", { promptVersion: "p7", resultCount: 1 }, ["p7", "1 matches"]],
    ["neither provider nor version", { actionCount: 4, resultCount: 4 }, []],
    ["an error turn", { provider: "local", error: true }, []],
  ])("captions a reply with %s", async (_case, fields, captions) => {
    store([{ id: "a", role: "assistant", text: "reply", createdAt: AT, ...fields }]);
    await openBubble();
    const caption = items()[0].querySelector("p + p");
    expect(caption ? [...caption.children].map((span) => span.textContent) : []).toEqual(captions);
  });

  it("sends on Enter, makes a new line with Shift+Enter, and leaves blanks unsent", async () => {
    sendArchivistMessage.mockResolvedValue(REPLY);
    await openBubble();
    await userEvent.type(field(), "   {Enter}");
    expect(sendArchivistMessage).not.toHaveBeenCalled();
    expect(field()).toHaveValue("   ");
    expect(screen.getByRole("button", { name: "Send to archivist" })).toBeDisabled();

    await userEvent.clear(field());
    await userEvent.type(field(), "first line{Shift>}{Enter}{/Shift}second");
    expect(field()).toHaveValue("first line\nsecond");
    expect(sendArchivistMessage).not.toHaveBeenCalled();
    await userEvent.type(field(), "{Enter}");
    await flush();
    expect(sendArchivistMessage).toHaveBeenCalledTimes(1);
    expect(sendArchivistMessage.mock.calls[0][0]).toBe("first line\nsecond");
    expect(field()).toHaveValue("");
    // Newest first: the reply, the question, the greeting.
    expect(items().map((item) => item.firstChild?.textContent)).toEqual([
      "Found nothing.",
      "first line\nsecond",
      expect.stringContaining("Hello."),
    ]);
  });

  it("sends a quick prompt in place of the typed text and empties the field; all are disabled while busy", async () => {
    let finish!: (reply: ArchivistReply) => void;
    sendArchivistMessage.mockReturnValue(new Promise((done) => (finish = done)));
    await openBubble();
    await userEvent.type(field(), "typed words");
    await userEvent.click(screen.getByRole("button", { name: "Review ontology" }));
    expect(sendArchivistMessage.mock.calls[0][0]).toBe("Review ontology");
    expect(field()).toHaveValue("");
    expect(screen.getByText("Reading the archive signal...")).toBeInTheDocument();
    for (const name of ["Find recent files", "Review ontology", "Explain my archive", "Send to archivist"]) {
      expect(screen.getByRole("button", { name })).toBeDisabled();
    }
    await act(async () => finish(REPLY));
    expect(screen.queryByText("Reading the archive signal...")).toBeNull();
    expect(screen.getByRole("button", { name: "Find recent files" })).toBeEnabled();
  });

  it("maps a failed send through the 404 rule", async () => {
    sendArchivistMessage.mockRejectedValue(new Error("404: Not Found"));
    await openBubble();
    await userEvent.type(field(), "hello{Enter}");
    await flush();
    expect(items()[0]).toHaveTextContent(NOT_AVAILABLE_TEXT);
  });

  it("answers a consent request once, shows the resolution, and shows a failed answer's message unchanged", async () => {
    store([
      {
        id: "assistant-1",
        role: "assistant",
        text: "Allow it?",
        createdAt: AT,
        consentRequests: [{ id: "c-1", label: "Review ontology", detail: "Classify all again" }],
      },
    ]);
    sendArchivistMessage.mockRejectedValueOnce(new Error("404: Not Found"));
    await openBubble();
    const box = () => screen.getByTestId("consent-request");
    expect(box()).toHaveTextContent("Classify all again");

    await userEvent.click(within(box()).getByRole("button", { name: "Allow" }));
    await flush();
    expect(items()[0]).toHaveTextContent(/^404: Not Found$/);
    expect(items()[1]).toHaveTextContent("Allowed: Review ontology");
    expect(within(box()).getByRole("button", { name: "Allow" })).toBeEnabled();

    sendArchivistMessage.mockResolvedValue(REPLY);
    await userEvent.click(within(box()).getByRole("button", { name: "Deny" }));
    await flush();
    expect(within(box()).queryByRole("button", { name: "Deny" })).toBeNull();
    expect(within(box()).getByText("denied")).toBeInTheDocument();
    expect(sendArchivistMessage).toHaveBeenCalledTimes(2);
    expect(sendArchivistMessage.mock.calls[1][2]).toEqual({
      decision: "deny",
      request: { id: "c-1", label: "Review ontology", detail: "Classify all again" },
    });
  });

  it("minimises keeping the text; clearing closes the panel and leaves one new greeting", async () => {
    store([{ role: "user", text: "old question", createdAt: AT }]);
    await openBubble();
    await userEvent.type(field(), "draft");
    await userEvent.click(screen.getByRole("button", { name: "Minimize archivist" }));
    await userEvent.click(screen.getByRole("button", { name: "Open archivist" }));
    expect(field()).toHaveValue("draft");

    await userEvent.click(screen.getByRole("button", { name: "Clear archivist conversation" }));
    expect(screen.queryByRole("region", { name: "Archivist" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Open archivist" }));
    expect(items()).toHaveLength(1);
    expect(items()[0]).toHaveTextContent("Hello.");
    expect(field()).toHaveValue("draft");
  });

  it("draws a stored conversation with bad members instead of failing", async () => {
    localStorage.setItem(
      ARCHIVIST_STORAGE_KEY,
      JSON.stringify([
        { role: "assistant", text: "a", consentRequests: "all", provider: { x: 1 }, actionCount: "2" },
        { role: "assistant", text: "b", consentRequests: [{ id: "c" }, null, { id: "d", label: "D", detail: 5 }] },
      ]),
    );
    await openBubble();
    expect(items().map((item) => item.firstChild?.textContent)).toEqual(["b", "a"]);
    expect(screen.getByTestId("consent-request")).toHaveTextContent(/^DAllowDeny$/);
  });
});
