import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import type { FrameworkList, FrameworkRecord, SecurityStatus, ServerStatus } from "../api";
import * as api from "../api";
import { SecurityContext, type SecurityContextValue } from "../frame";
import { DashboardPage } from "./DashboardPage";

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  getStatus: vi.fn(),
  listFrameworks: vi.fn(),
  reviewOntology: vi.fn(),
  scanDuplicates: vi.fn(),
}));

const getStatus = vi.mocked(api.getStatus);
const listFrameworks = vi.mocked(api.listFrameworks);
const reviewOntology = vi.mocked(api.reviewOntology);
const scanDuplicates = vi.mocked(api.scanDuplicates);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => act(async () => {});

const ITEMS: FrameworkRecord[] = [
  { path: "/lib/a b?.txt", title: "Harbour notes", domain: "maritime", imported_at: "2026-05-01T10:00:00Z" },
  { path: "/lib/c.txt", title: "Tax return", domain: "finance", significance_state: "lifetime" },
];
const STATUS: ServerStatus = {
  indexed: 2,
  frameworks_root: "/srv/Velmora Library/",
  by_category: { documents: 2 },
  by_media_kind: { document: 2 },
  active_provider: "local",
};

function security(status: Partial<SecurityStatus> | null): SecurityContextValue {
  const nothing = async () => {};
  return {
    status: status ? { enabled: false, unlocked: false, session_valid: false, ...status } : null,
    loading: false,
    busy: false,
    error: null,
    activeSession: false,
    refresh: nothing,
    enroll: nothing,
    unlock: nothing,
    lock: nothing,
    saveAutoLock: nothing,
  };
}

function Where() {
  const location = useLocation();
  return <p data-testid="where">{location.pathname + location.search}</p>;
}

function renderPage(vault: Partial<SecurityStatus> | null = { enabled: false }) {
  return render(
    <SecurityContext.Provider value={security(vault)}>
      <MemoryRouter initialEntries={["/"]}>
        <Routes>
          <Route path="/" element={<DashboardPage />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </SecurityContext.Provider>,
  );
}

const lists = (items: FrameworkRecord[]): FrameworkList => ({ items });
const rootLine = () => screen.getByTestId("dashboard-root-line");
const tile = (label: string) => screen.getByText(label).closest("[data-testid=stat-card]") as HTMLElement;
const button = (name: string) => screen.getByRole("button", { name });
const strip = () => screen.queryByTestId("dashboard-result-strip");

beforeEach(() => {
  vi.resetAllMocks();
  getStatus.mockResolvedValue(STATUS);
  listFrameworks.mockResolvedValue(lists(ITEMS));
});

describe("DashboardPage", () => {
  it("starts its three reads together at mount", async () => {
    const status = deferred<ServerStatus>();
    getStatus.mockReturnValue(status.promise);
    listFrameworks.mockReturnValue(new Promise(() => {}));
    renderPage();
    expect(getStatus).toHaveBeenCalledTimes(1);
    expect(listFrameworks.mock.calls).toEqual([[{ limit: 30 }], [{ limit: 1000 }]]);
    expect(rootLine()).toHaveTextContent("Loading...");
    expect(within(tile("Total Indexed")).getByText("0")).toBeInTheDocument();
    expect(screen.queryByTestId("dashboard-empty-state")).toBeNull();
    await act(async () => status.resolve(STATUS));
    expect(rootLine()).toHaveTextContent("/srv/Velmora Library/");
    expect(within(tile("Library Root")).getByText("Velmora Library")).toBeInTheDocument();
  });

  it("shows the status read started last when two answer in reverse order", async () => {
    renderPage();
    await flush();
    const first = deferred<ServerStatus>();
    const second = deferred<ServerStatus>();
    getStatus.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    fireEvent.click(button("Refresh"));
    fireEvent.click(button("Refresh"));
    expect(button("Refresh")).toBeEnabled();
    expect(button("Refresh").querySelector("svg")).toHaveAttribute("data-spinning", "true");
    await act(async () => second.resolve({ ...STATUS, indexed: 9 }));
    expect(within(tile("Total Indexed")).getByText("9")).toBeInTheDocument();
    await act(async () => first.resolve({ ...STATUS, indexed: 4 }));
    expect(within(tile("Total Indexed")).getByText("9")).toBeInTheDocument();
    expect(button("Refresh").querySelector("svg")).toHaveAttribute("data-spinning", "false");
  });

  it("keeps the answer of a Refresh started during the review's reload over the reload's later one", async () => {
    reviewOntology.mockResolvedValue({ reviewed: 2, changed: 0 });
    renderPage();
    await flush();
    const reload = deferred<ServerStatus>();
    const refresh = deferred<ServerStatus>();
    getStatus.mockReturnValueOnce(reload.promise).mockReturnValueOnce(refresh.promise);
    fireEvent.click(button("Review ontology"));
    await flush();
    fireEvent.click(button("Refresh"));
    await act(async () => refresh.resolve({ ...STATUS, indexed: 7 }));
    await act(async () => reload.resolve({ ...STATUS, indexed: 5 }));
    expect(within(tile("Total Indexed")).getByText("7")).toBeInTheDocument();
  });

  it("shows a failed status read as a failure, not as an empty archive, and keeps the lists", async () => {
    getStatus.mockRejectedValue(new Error("500: database is locked"));
    renderPage();
    await flush();
    expect(rootLine()).toHaveTextContent("500: database is locked");
    expect(screen.queryByText("Loading...")).toBeNull();
    expect(within(tile("Total Indexed")).getByText("-")).toBeInTheDocument();
    expect(within(tile("Top Media")).getByText("-")).toBeInTheDocument();
    expect(screen.queryByText("No archive items indexed yet.")).toBeNull();
    expect(screen.queryByTestId("dashboard-signal-row")).toBeNull();
    expect(screen.queryByLabelText("Distribution")).toBeNull();
    expect(screen.getByRole("heading", { name: "Recently Indexed" })).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Security is off" })).toBeInTheDocument();

    getStatus.mockResolvedValue(STATUS);
    fireEvent.click(button("Refresh"));
    await flush();
    expect(rootLine()).toHaveTextContent("/srv/Velmora Library/");
    expect(within(tile("Total Indexed")).getByText("2")).toBeInTheDocument();
    expect(screen.getByTestId("dashboard-signal-row")).toBeInTheDocument();
  });

  it("reloads all three after a review and stays busy until they have ended", async () => {
    reviewOntology.mockResolvedValue({ reviewed: 2, changed: 1, meaning_changed: 1 });
    renderPage();
    await flush();
    const status = deferred<ServerStatus>();
    const recent = deferred<FrameworkList>();
    const ledger = deferred<FrameworkList>();
    getStatus.mockReturnValueOnce(status.promise);
    listFrameworks.mockReturnValueOnce(recent.promise).mockReturnValueOnce(ledger.promise);
    fireEvent.click(button("Review ontology"));
    await flush();
    expect(reviewOntology).toHaveBeenCalledWith("dashboard");
    expect(getStatus).toHaveBeenCalledTimes(2);
    expect(listFrameworks.mock.calls.slice(2)).toEqual([[{ limit: 30 }], [{ limit: 1000 }]]);
    expect(strip()).toHaveTextContent("Ontology reviewed 2 item(s); updated 1; inferred meaning on 1.");
    expect(button("Review ontology")).toBeDisabled();

    await act(async () => status.resolve({ ...STATUS, indexed: 3 }));
    await act(async () => recent.reject(new Error("503: busy")));
    expect(button("Review ontology")).toBeDisabled();
    await act(async () => ledger.resolve(lists(ITEMS)));
    expect(button("Review ontology")).toBeEnabled();
    expect(within(tile("Total Indexed")).getByText("3")).toBeInTheDocument();
    // A failed reload leaves its list empty but does not change the message.
    expect(screen.queryByRole("heading", { name: "Recently Indexed" })).toBeNull();
    expect(strip()).toHaveTextContent(/^Ontology reviewed 2 item\(s\); updated 1; inferred meaning on 1\.$/);
  });

  it("joins both messages with one blank, review first, and keeps one when the other action fails", async () => {
    reviewOntology.mockResolvedValue({ reviewed: 5, changed: 0 });
    scanDuplicates.mockResolvedValue({ duplicate_count: 3 });
    renderPage();
    await flush();
    fireEvent.click(button("Scan duplicates"));
    await flush();
    fireEvent.click(button("Review ontology"));
    await flush();
    expect(strip()?.textContent).toBe(
      "Ontology reviewed 5 item(s); updated 0; inferred meaning on 0. Duplicate scan found 3 duplicate group(s). Intake will ask before creating another matching working copy.",
    );
    expect(getStatus).toHaveBeenCalledTimes(2);

    reviewOntology.mockRejectedValue(new Error("409: a review is running"));
    fireEvent.click(button("Review ontology"));
    await flush();
    expect(strip()?.textContent).toBe(
      "409: a review is running Duplicate scan found 3 duplicate group(s). Intake will ask before creating another matching working copy.",
    );
    // A failed review reloads nothing.
    expect(getStatus).toHaveBeenCalledTimes(2);

    scanDuplicates.mockRejectedValue(new Error("Failed to fetch"));
    fireEvent.click(button("Scan duplicates"));
    await flush();
    expect(strip()?.textContent).toBe("409: a review is running Failed to fetch");
  });

  it("lets neither action run twice at once; the scan reloads nothing", async () => {
    const scan = deferred<{ duplicate_count: number }>();
    scanDuplicates.mockReturnValue(scan.promise);
    renderPage();
    await flush();
    fireEvent.click(button("Scan duplicates"));
    fireEvent.click(button("Scan duplicates"));
    expect(scanDuplicates).toHaveBeenCalledTimes(1);
    expect(button("Scan duplicates")).toBeDisabled();
    expect(button("Review ontology")).toBeEnabled();
    await act(async () => scan.resolve({ duplicate_count: 0 }));
    expect(strip()).toHaveTextContent("Duplicate scan found no matching content hashes.");
    expect(button("Scan duplicates")).toBeEnabled();
    expect(getStatus).toHaveBeenCalledTimes(1);
  });

  it("changes nothing when answers arrive after the page is left", async () => {
    const status = deferred<ServerStatus>();
    const review = deferred<{ reviewed: number; changed: number }>();
    const scan = deferred<{ duplicate_count: number }>();
    reviewOntology.mockReturnValue(review.promise);
    scanDuplicates.mockReturnValue(scan.promise);
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { unmount } = renderPage();
    await flush();
    getStatus.mockReturnValue(status.promise);
    fireEvent.click(button("Review ontology"));
    fireEvent.click(button("Scan duplicates"));
    fireEvent.click(button("Refresh"));
    unmount();
    await act(async () => {
      review.resolve({ reviewed: 1, changed: 1 });
      scan.resolve({ duplicate_count: 1 });
      status.resolve(STATUS);
    });
    await flush();
    // No reload was started for the review that ended after the page was gone.
    expect(getStatus).toHaveBeenCalledTimes(2);
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("shows the empty archive with its actions, and leads to each page", async () => {
    getStatus.mockResolvedValue({ indexed: 0, frameworks_root: "/srv/lib" });
    listFrameworks.mockResolvedValue(lists([]));
    for (const [control, target] of [
      [() => screen.getByRole("button", { name: "Drop your first file" }), "/drop"],
      [
        () => within(screen.getByTestId("dashboard-empty-state")).getByRole("button", { name: "Open archivist" }),
        "/archivist",
      ],
      [
        () => within(screen.getByTestId("dashboard-tiles")).getByRole("button", { name: "Open archivist" }),
        "/archivist",
      ],
      [() => screen.getByRole("button", { name: "Enable vault" }), "/settings"],
    ] as const) {
      const { unmount } = renderPage();
      await flush();
      expect(screen.getByText("No archive items indexed yet.")).toBeInTheDocument();
      expect(within(tile("Top Media")).getByText("-")).toBeInTheDocument();
      expect(within(tile("Active Provider")).getByText("-")).toBeInTheDocument();
      fireEvent.click(control());
      expect(screen.getByTestId("where")).toHaveTextContent(target);
      unmount();
    }
  });

  it("leads a salient item and a recent card to the Explorer with the path component-encoded", async () => {
    for (const open of [
      () => screen.getAllByTestId("salient-item")[1],
      () => within(screen.getByLabelText("Recently Indexed")).getByRole("button", { name: /Harbour notes/ }),
    ]) {
      const { unmount } = renderPage();
      await flush();
      fireEvent.click(open());
      expect(screen.getByTestId("where")).toHaveTextContent("/explorer?path=%2Flib%2Fa%20b%3F.txt");
      unmount();
    }
  });

  it("hides the security notice while the vault is on", async () => {
    renderPage({ enabled: true, unlocked: true, session_valid: true });
    await flush();
    expect(screen.queryByText("Security is off")).toBeNull();
  });

  it("shows the distribution without the signal and metric rows for an empty ledger", async () => {
    listFrameworks.mockImplementation(async (options) => lists(options?.limit === 30 ? ITEMS : []));
    renderPage();
    await flush();
    expect(screen.getByLabelText("Distribution")).toBeInTheDocument();
    expect(screen.queryByTestId("dashboard-signal-row")).toBeNull();
    expect(screen.queryByTestId("dashboard-metric-row")).toBeNull();
    expect(screen.getByLabelText("Recently Indexed")).toBeInTheDocument();
  });

  it("draws records without optional fields using their fallbacks", async () => {
    getStatus.mockResolvedValue({ indexed: 1 });
    listFrameworks.mockResolvedValue(lists([{ path: "/lib/bare", title: "Bare" }]));
    renderPage();
    await flush();
    const salient = screen.getByTestId("salient-item");
    expect(salient).toHaveTextContent("Bare");
    expect(salient).toHaveTextContent(/^Bareunknown$/);
    expect(within(screen.getByLabelText("Domains")).getByText("unknown")).toBeInTheDocument();
    expect(within(tile("Library Root")).getByText("-")).toBeInTheDocument();
    expect(rootLine()).toHaveTextContent(/^$/);
    const unknownBucket = screen.getAllByTestId("age-bucket").find((row) => row.textContent?.startsWith("Unknown"));
    expect(unknownBucket).toHaveTextContent("Unknown1");
  });
});
