import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import type { FrameworkList, FrameworkRecord, SearchResults } from "../api";
import * as api from "../api";
import { writePageSnapshot } from "../frame";
import { SearchPage } from "./SearchPage";
import { SEARCH_SNAPSHOT_KEY } from "./searchSnapshot";

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  listFrameworks: vi.fn(),
  searchFrameworks: vi.fn(),
}));

const listFrameworks = vi.mocked(api.listFrameworks);
const searchFrameworks = vi.mocked(api.searchFrameworks);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const LEDGER: FrameworkRecord[] = [
  { path: "/lib/tax return.pdf", title: "Tax return 2025", domain: "finance", tags: ["receipts"] },
  { path: "/lib/ledger.txt", title: "Household ledger", domain: "taxation", tags: ["Tax"], category: "documents" },
];
const HIT: FrameworkRecord = { path: "/lib/hit.txt", title: "Tax hit", category: "documents" };
const OTHER: FrameworkRecord = { path: "/lib/other.txt", title: "Other hit" };
const MINUTE = 60_000;

async function advance(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function Where() {
  const location = useLocation();
  return <p data-testid="where">{location.pathname + location.search}</p>;
}

function renderPage() {
  return render(
    <MemoryRouter initialEntries={["/search"]}>
      <Routes>
        <Route path="/search" element={<SearchPage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

const field = () => screen.getByRole("searchbox", { name: "Search the archive" }) as HTMLInputElement;
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const enter = () => fireEvent.keyDown(field(), { key: "Enter" });
const chip = (name: string) =>
  within(screen.getByRole("group", { name: "Category filter" })).getByRole("button", { name });
const panel = () => screen.queryByTestId("search-suggestions");
const countLine = () => screen.queryByTestId("search-count-line")?.textContent ?? null;
const cardTitles = () => screen.queryAllByRole("heading", { level: 3 }).map((heading) => heading.textContent);
const results = (items: FrameworkRecord[]): SearchResults => ({ results: items });

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: false });
  vi.resetAllMocks();
  localStorage.clear();
  listFrameworks.mockResolvedValue({ items: LEDGER } as FrameworkList);
  searchFrameworks.mockResolvedValue(results([HIT]));
});

afterEach(() => {
  vi.useRealTimers();
});

describe("SearchPage", () => {
  it("reads the ledger once with limit 1000, takes the focus and shows its idle texts", async () => {
    const ledger = deferred<FrameworkList>();
    listFrameworks.mockReturnValue(ledger.promise);
    renderPage();
    expect(listFrameworks).toHaveBeenCalledWith({ limit: 1000 });
    expect(document.activeElement).toBe(field());
    expect(screen.getByTestId("search-idle")).toHaveTextContent("Reading the archive ledger...");
    await act(async () => ledger.reject(new Error("500: down")));
    expect(screen.getByTestId("search-idle")).toHaveTextContent("Type a query and press Enter");
    type("tax");
    await advance(200);
    expect(panel()).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("suggests 140 ms after the last keystroke, and not for one character", async () => {
    renderPage();
    await advance();
    type("t");
    await advance(200);
    expect(panel()).toBeNull();
    type("ta");
    await advance(100);
    type("tax");
    await advance(139);
    expect(panel()).toBeNull();
    await advance(1);
    const rows = within(panel()!).getAllByRole("button");
    expect(rows.map((row) => [row.dataset.suggestionType, row.textContent])).toEqual([
      ["file", "Tax return 2025finance"],
      ["domain", "taxationdomain/context"],
      ["tag", "Taxtag/concept"],
    ]);
    expect(within(panel()!).getByText("Suggested from archive ledger")).toBeInTheDocument();
    expect(searchFrameworks).not.toHaveBeenCalled();
  });

  it("lets the panel step aside on Escape or when the field is left, and brings it back on typing or focus", async () => {
    renderPage();
    await advance();
    type("tax");
    await advance(140);
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(panel()).toBeNull();
    type("taxa");
    expect(panel()).not.toBeNull();
    fireEvent.blur(field());
    expect(panel()).toBeNull();
    fireEvent.focus(field());
    expect(panel()).not.toBeNull();
  });

  it("searches on Enter with the query as typed, and keeps the panel hidden while results show", async () => {
    renderPage();
    await advance();
    type("  tax ");
    enter();
    expect(searchFrameworks).toHaveBeenCalledWith("  tax ", undefined);
    expect(screen.getByRole("status", { name: "Searching" })).toBeInTheDocument();
    await advance(200);
    expect(screen.queryByRole("status", { name: "Searching" })).toBeNull();
    expect(countLine()).toBe('1 result for "  tax "');
    expect(cardTitles()).toEqual(["Tax hit"]);
    expect(panel()).toBeNull();
    type("taxa");
    await advance(200);
    expect(panel()).toBeNull();
  });

  it("clears the results on Enter in a blank field without a request, so suggestions can show again", async () => {
    renderPage();
    await advance();
    type("tax");
    enter();
    await advance(200);
    expect(cardTitles()).toEqual(["Tax hit"]);
    type("   ");
    enter();
    await advance(200);
    expect(searchFrameworks).toHaveBeenCalledTimes(1);
    expect(countLine()).toBeNull();
    expect(screen.getByText("Type a query and press Enter")).toBeInTheDocument();
    type("tax");
    await advance(200);
    expect(panel()).not.toBeNull();
  });

  it("keeps a late answer from bringing results back after a blank Enter", async () => {
    const slow = deferred<SearchResults>();
    searchFrameworks.mockReturnValueOnce(slow.promise);
    renderPage();
    await advance();
    type("tax");
    enter();
    type("");
    enter();
    expect(screen.queryByRole("status", { name: "Searching" })).toBeNull();
    await act(async () => slow.resolve(results([HIT])));
    expect(countLine()).toBeNull();
    expect(cardTitles()).toEqual([]);
  });

  it("shows the later of two overlapping searches answered out of order, the ring spinning until it ends", async () => {
    const first = deferred<SearchResults>();
    const second = deferred<SearchResults>();
    searchFrameworks.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    renderPage();
    await advance();
    type("tax");
    enter();
    fireEvent.click(chip("documents"));
    expect(searchFrameworks.mock.calls).toEqual([
      ["tax", undefined],
      ["tax", "documents"],
    ]);
    await act(async () => first.resolve(results([OTHER])));
    expect(screen.getByRole("status", { name: "Searching" })).toBeInTheDocument();
    expect(cardTitles()).toEqual([]);
    await act(async () => second.resolve(results([HIT])));
    expect(cardTitles()).toEqual(["Tax hit"]);
    expect(countLine()).toBe('1 result for "tax" in documents');
    expect(screen.queryByRole("status", { name: "Searching" })).toBeNull();
  });

  it("names in the count line the search it counts, not the field and chip as they are now", async () => {
    searchFrameworks.mockResolvedValue(results([HIT, OTHER]));
    renderPage();
    await advance();
    type("tax");
    enter();
    await advance();
    expect(countLine()).toBe('2 results for "tax"');
    type("taxes and more");
    expect(countLine()).toBe('2 results for "tax"');
    type("");
    fireEvent.click(chip("media"));
    await advance();
    expect(searchFrameworks).toHaveBeenCalledTimes(1);
    expect(chip("media")).toHaveAttribute("aria-pressed", "true");
    expect(countLine()).toBe('2 results for "tax"');
  });

  it("toggles chips, applies a filter set on an empty field to the next Enter, and clears it", async () => {
    renderPage();
    await advance();
    expect(screen.getByRole("group", { name: "Category filter" }).querySelectorAll("button")).toHaveLength(7);
    expect(screen.queryByRole("button", { name: "clear filter" })).toBeNull();
    fireEvent.click(chip("projects"));
    expect(searchFrameworks).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "clear filter" })).toBeInTheDocument();
    type("plan");
    enter();
    expect(searchFrameworks).toHaveBeenLastCalledWith("plan", "projects");
    fireEvent.click(chip("projects"));
    expect(searchFrameworks).toHaveBeenLastCalledWith("plan", undefined);
    expect(chip("projects")).toHaveAttribute("aria-pressed", "false");
    fireEvent.click(chip("media"));
    expect(searchFrameworks).toHaveBeenLastCalledWith("plan", "media");
    fireEvent.click(screen.getByRole("button", { name: "clear filter" }));
    expect(searchFrameworks).toHaveBeenLastCalledWith("plan", undefined);
    expect(screen.queryByRole("button", { name: "clear filter" })).toBeNull();
    expect(searchFrameworks).toHaveBeenCalledTimes(4);
  });

  it("searches a domain or tag suggestion's label and leads a file suggestion to the Explorer", async () => {
    renderPage();
    await advance();
    fireEvent.click(chip("documents"));
    type("tax");
    await advance(140);
    fireEvent.click(within(panel()!).getByRole("button", { name: /^taxation/ }));
    expect(searchFrameworks).toHaveBeenLastCalledWith("taxation", "documents");
    expect(field().value).toBe("taxation");
    await advance(200);

    type("");
    enter();
    type("tax");
    await advance(140);
    fireEvent.click(within(panel()!).getByRole("button", { name: /^Taxtag/ }));
    expect(searchFrameworks).toHaveBeenLastCalledWith("Tax", "documents");
    await advance(200);

    type("");
    enter();
    type("tax");
    await advance(140);
    const calls = searchFrameworks.mock.calls.length;
    fireEvent.click(within(panel()!).getByRole("button", { name: /^Tax return 2025/ }));
    expect(searchFrameworks).toHaveBeenCalledTimes(calls);
    expect(screen.getByTestId("where")).toHaveTextContent("/explorer?path=%2Flib%2Ftax%20return.pdf");
  });

  it("leads a result card to the Explorer and shows titles as text", async () => {
    searchFrameworks.mockResolvedValue(results([{ path: "/lib/a&b.txt", title: "<b>bold</b> & co" }]));
    renderPage();
    await advance();
    type("bold");
    enter();
    await advance();
    expect(screen.getByText("<b>bold</b> & co")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: /bold/ }));
    expect(screen.getByTestId("where")).toHaveTextContent("/explorer?path=%2Flib%2Fa%26b.txt");
  });

  it("shows a failed search's message and keeps the results shown before it", async () => {
    renderPage();
    await advance();
    type("tax");
    enter();
    await advance();
    searchFrameworks.mockRejectedValueOnce(new Error('500: {"detail":"index unavailable"}'));
    type("taxes");
    enter();
    await advance();
    expect(screen.getByRole("alert")).toHaveTextContent('500: {"detail":"index unavailable"}');
    expect(cardTitles()).toEqual(["Tax hit"]);
    expect(countLine()).toBe('1 result for "tax"');
    enter();
    searchFrameworks.mockResolvedValueOnce(results([]));
    await advance();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("says so when a search finds nothing", async () => {
    searchFrameworks.mockResolvedValue(results([]));
    renderPage();
    await advance();
    type("zzz");
    enter();
    await advance();
    expect(countLine()).toBe('0 results for "zzz"');
    expect(screen.getByText("No results found.")).toBeInTheDocument();
  });

  it("writes {query, category} 350 ms after the last change, for 20 minutes, without a library root", async () => {
    vi.setSystemTime(new Date("2026-05-20T10:00:00Z"));
    renderPage();
    await advance(1000);
    expect(localStorage.getItem(SEARCH_SNAPSHOT_KEY)).toBeNull();
    type("ta");
    await advance(300);
    type("tax");
    fireEvent.click(chip("media"));
    await advance(349);
    expect(localStorage.getItem(SEARCH_SNAPSHOT_KEY)).toBeNull();
    await advance(1);
    const record = JSON.parse(localStorage.getItem(SEARCH_SNAPSHOT_KEY)!);
    expect(record).toMatchObject({ version: 1, route: "search", payload: { query: "tax", category: "media" } });
    expect(record.expiresAt - record.savedAt).toBe(20 * MINUTE);
    expect(record).not.toHaveProperty("libraryRoot");
  });

  it("restores query and chip with their suggestions, runs no search until Refresh, and Clear forgets it", async () => {
    writePageSnapshot(SEARCH_SNAPSHOT_KEY, "search", 20 * MINUTE, { query: "tax", category: "documents" });
    const { unmount } = renderPage();
    await advance(200);
    expect(field().value).toBe("tax");
    expect(chip("documents")).toHaveAttribute("aria-pressed", "true");
    expect(panel()).not.toBeNull();
    expect(screen.getByText(/^Restored from just now\.$/)).toBeInTheDocument();
    expect(searchFrameworks).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    expect(searchFrameworks).toHaveBeenCalledWith("tax", "documents");
    expect(screen.queryByText(/^Restored from/)).toBeNull();
    unmount();

    renderPage();
    await advance(200);
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(localStorage.getItem(SEARCH_SNAPSHOT_KEY)).toBeNull();
    expect(screen.queryByText(/^Restored from/)).toBeNull();
    expect(field().value).toBe("tax");
    // The next change is written again.
    type("taxes");
    await advance(350);
    expect(JSON.parse(localStorage.getItem(SEARCH_SNAPSHOT_KEY)!).payload).toEqual({
      query: "taxes",
      category: "documents",
    });
  });

  it.each([
    ["a payload of the wrong shape", { query: 5, category: "media" }],
    ["a category that is no text", { query: "tax", category: 3 }],
  ])("starts empty from %s", async (_, payload) => {
    writePageSnapshot(SEARCH_SNAPSHOT_KEY, "search", 20 * MINUTE, payload);
    renderPage();
    await advance();
    expect(field().value).toBe("");
    expect(screen.queryByText(/^Restored from/)).toBeNull();
  });
});
