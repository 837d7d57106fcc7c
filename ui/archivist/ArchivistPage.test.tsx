import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ArchivistReply, ArchivistState } from "../api";
import * as api from "../api";
import { ArchivistBubble } from "./ArchivistBubble";
import { ArchivistPage } from "./ArchivistPage";
import { ARCHIVIST_STORAGE_KEY, NOT_AVAILABLE_TEXT, loadArchivistTurns, type ArchivistTurn } from "./archivistStore";
import { DEFAULT_MODE_TEXT } from "./turnView";

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  getArchivistState: vi.fn(),
  sendArchivistMessage: vi.fn(),
  revealPathQuietly: vi.fn(async () => {}),
}));
const getArchivistState = vi.mocked(api.getArchivistState);
const sendArchivistMessage = vi.mocked(api.sendArchivistMessage);
const revealPathQuietly = vi.mocked(api.revealPathQuietly);

const STATE: ArchivistState = {
  greeting: "Ready when you are.",
  context: { indexed: 0 },
  provider: "ollama",
  prompt_version: "archivist-v3",
  routing_mode: "follow_ai_preference",
  effective_route: "local",
};
const REPLY: ArchivistReply = { reply: "Nothing found.", actions: [], results: [], provider: "ollama" };
const AT = "2026-05-01T10:00:00.000Z";

const flush = () => act(async () => {});
const store = (turns: Partial<ArchivistTurn>[]) => localStorage.setItem(ARCHIVIST_STORAGE_KEY, JSON.stringify(turns));
const conversation = () => screen.getByRole("region", { name: "Conversation" });
const cards = () => within(conversation()).queryAllByRole("article");
const textArea = () => screen.getByRole("textbox", { name: "Ask Archivist" });
const reveal = () => screen.getByRole("button", { name: "Reveal transcript" });

async function showPage(state: ArchivistState | Error = STATE) {
  if (state instanceof Error) getArchivistState.mockRejectedValue(state);
  else getArchivistState.mockResolvedValue(state);
  const view = render(<ArchivistPage />);
  await flush();
  return view;
}

afterEach(() => {
  localStorage.clear();
  getArchivistState.mockReset();
  sendArchivistMessage.mockReset();
  revealPathQuietly.mockClear();
});

describe("ArchivistPage", () => {
  it("shows the state: route, readiness card with badges, and the mode with its underscores as blanks", async () => {
    await showPage();
    expect(screen.getByTestId("archivist-route")).toHaveTextContent("ollama / local");
    expect(screen.getByText("Ready with context")).toBeInTheDocument();
    expect(screen.getByText("archivist-v3", { selector: ".badge" })).toBeInTheDocument();
    expect(screen.getByText("0 indexed")).toHaveClass("badge");
    expect(screen.getByText("Routing through ollama with follow ai preference policy.")).toBeInTheDocument();
    expect(screen.getByText("Local I/O cache: velmora.archivist.history.v1")).toBeInTheDocument();
    expect(cards()).toHaveLength(1);
    expect(cards()[0]).toHaveTextContent("I can see 0 indexed files.");
  });

  it("without a state keeps its default texts and adds nothing to an empty conversation", async () => {
    await showPage(new Error("500: down"));
    expect(screen.getByTestId("archivist-route")).toHaveTextContent("Archive assistant");
    expect(screen.queryByText("Ready with context")).toBeNull();
    expect(screen.getByText(DEFAULT_MODE_TEXT)).toBeInTheDocument();
    expect(cards()).toHaveLength(0);
    expect(
      within(conversation()).getByText(
        "Ask Archivist to search, create a folder, or explain the current archive structure.",
      ),
    ).toBeInTheDocument();
    expect(loadArchivistTurns()).toEqual([]);
  });

  it.each<[string, Partial<ArchivistTurn>, string[]]>([
    ["counts of 0", { provider: "ollama", actionCount: 0, resultCount: 0 }, ["ollama", "0 actions", "0 matches"]],
    ["counts above 0", { promptVersion: "p1", actionCount: 1, resultCount: 4 }, ["p1", "1 actions", "4 matches"]],
    ["no counts", { provider: "ollama" }, ["ollama"]],
    ["neither provider nor version", { actionCount: 0, resultCount: 0 }, []],
  ])("captions a reply with %s", async (_case, fields, captions) => {
    store([{ id: "a", role: "assistant", text: "reply", createdAt: AT, ...fields }]);
    await showPage(new Error("no state"));
    const caption = cards()[0].querySelector("header ~ p + p");
    expect(caption ? [...caption.children].map((span) => span.textContent) : []).toEqual(captions);
  });

  it("labels turns, newest first, with their local time, and none for a turn without a date", async () => {
    store([
      { id: "u", role: "user", text: "question", createdAt: AT },
      { id: "e", role: "assistant", text: "it failed", createdAt: "not a date", error: true },
    ]);
    await showPage(new Error("no state"));
    const [error, question] = cards();
    expect(within(error).getByRole("heading")).toHaveTextContent("Archivist");
    expect(error.querySelector("time")).toHaveTextContent(/^$/);
    expect(within(question).getByRole("heading")).toHaveTextContent("You");
    expect(question.querySelector("time")).toHaveTextContent(new Date(AT).toLocaleString());
  });

  it("makes a new line on Enter and sends only from the button; a blank text sends nothing", async () => {
    sendArchivistMessage.mockResolvedValue(REPLY);
    await showPage();
    await userEvent.type(textArea(), "  {Enter}");
    expect(textArea()).toHaveValue("  \n");
    await userEvent.click(screen.getByRole("button", { name: "Send" }));
    expect(sendArchivistMessage).not.toHaveBeenCalled();

    await userEvent.clear(textArea());
    await userEvent.type(textArea(), "where is{Enter}my tax return");
    expect(sendArchivistMessage).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole("button", { name: "Send" }));
    await flush();
    expect(sendArchivistMessage.mock.calls[0][0]).toBe("where is\nmy tax return");
    expect(textArea()).toHaveValue("");
    expect(cards()[0]).toHaveTextContent("Nothing found.");
  });

  it("while busy says so, disables Send, and its suggestions send nothing though they stay enabled", async () => {
    let finish!: (reply: ArchivistReply) => void;
    sendArchivistMessage.mockReturnValue(new Promise((done) => (finish = done)));
    await showPage();
    await userEvent.click(screen.getByRole("button", { name: "Create a folder for media" }));
    expect(screen.getByRole("button", { name: "Working..." })).toBeDisabled();
    expect(screen.getByText("Archivist is working...")).toBeInTheDocument();
    const suggestion = screen.getByRole("button", { name: "Explain the archive structure" });
    expect(suggestion).toBeEnabled();
    await userEvent.click(suggestion);
    expect(sendArchivistMessage).toHaveBeenCalledTimes(1);
    await act(async () => finish(REPLY));
    expect(screen.getByRole("button", { name: "Send" })).toBeEnabled();
  });

  it.each([
    ["sending", async () => userEvent.click(screen.getByRole("button", { name: "Find recent files" }))],
    ["a consent answer", async () => userEvent.click(screen.getByRole("button", { name: "Allow" }))],
  ])("maps a 404 failure of %s to the fixed text, and the request keeps its buttons", async (_case, act_) => {
    store([
      {
        id: "a-1",
        role: "assistant",
        text: "Allow?",
        createdAt: AT,
        provider: "ollama",
        consentRequests: [{ id: "c", label: "Treat whitepaper as documents" }],
      },
    ]);
    sendArchivistMessage.mockRejectedValue(new Error("404: Not Found"));
    await showPage();
    await act_();
    await flush();
    expect(cards()[0]).toHaveTextContent(NOT_AVAILABLE_TEXT);
    expect(within(screen.getByTestId("consent-request")).getByRole("button", { name: "Allow" })).toBeEnabled();
  });

  it("shows the resolved badge once a consent answer arrived", async () => {
    store([
      { id: "a-1", role: "assistant", text: "Allow?", createdAt: AT, consentRequests: [{ id: "c", label: "L" }] },
    ]);
    sendArchivistMessage.mockResolvedValue(REPLY);
    await showPage();
    await userEvent.click(screen.getByRole("button", { name: "Allow" }));
    await flush();
    const box = screen.getByTestId("consent-request");
    expect(within(box).getByText("approved")).toHaveClass("badge");
    expect(within(box).queryByRole("button")).toBeNull();
    expect(cards()[1]).toHaveTextContent("Allowed: L");
  });

  it.each<[string, ArchivistState | Error, Partial<ArchivistTurn>[], string]>([
    [
      "the state's path",
      { ...STATE, transcript_path: "/data/state.jsonl" },
      [{ transcriptPath: "/t/old" }],
      "/data/state.jsonl",
    ],
    [
      "the newest turn's path when the state has none",
      STATE,
      [{ transcriptPath: "/t/old" }, { transcriptPath: "/t/new" }, {}],
      "/t/new",
    ],
    ["the newest turn's path without a state", new Error("down"), [{ transcriptPath: "/t/only" }], "/t/only"],
  ])("reveals %s", async (_case, state, turns, path) => {
    store(turns.map((fields, index) => ({ id: `a${index}`, role: "assistant", text: "r", createdAt: AT, ...fields })));
    await showPage(state);
    expect(reveal()).toHaveAttribute("title", path);
    await userEvent.click(reveal());
    expect(revealPathQuietly).toHaveBeenCalledWith(path);
  });

  it('disables "Reveal transcript" while there is no path', async () => {
    await showPage();
    expect(reveal()).toBeDisabled();
    expect(reveal()).toHaveAttribute("title", "Transcript is created after the first Archivist reply.");
  });

  it('"Clear local history" leaves exactly one new greeting, the same in the bubble', async () => {
    getArchivistState.mockResolvedValue(STATE);
    store([
      { role: "user", text: "one", createdAt: AT },
      { role: "assistant", text: "two", createdAt: AT },
    ]);
    render(
      <>
        <ArchivistPage />
        <ArchivistBubble />
      </>,
    );
    await flush();
    await userEvent.click(screen.getByRole("button", { name: "Clear local history" }));
    expect(cards()).toHaveLength(1);
    expect(cards()[0]).toHaveTextContent("Ready when you are.");
    await userEvent.click(screen.getByRole("button", { name: "Open archivist" }));
    const bubbleItems = within(screen.getByRole("list", { name: "Archivist conversation" })).getAllByRole("listitem");
    expect(bubbleItems).toHaveLength(1);
    expect(loadArchivistTurns()).toHaveLength(1);
  });
});
