import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { FileEntry, FolderListing, ImportResult, IntakeJob } from "../api";
import * as api from "../api";
import { FilesPage } from "./FilesPage";
import { FILES_SNAPSHOT_KEY } from "./filesSnapshot";
import { SORT_KEY_KEY, VIEW_MODE_KEY } from "./viewPreferences";

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  browseFiles: vi.fn(),
  importFiles: vi.fn(),
  getJob: vi.fn(),
  filePreviewUrl: vi.fn(),
}));

const browseFiles = vi.mocked(api.browseFiles);
const importFiles = vi.mocked(api.importFiles);
const getJob = vi.mocked(api.getJob);
const filePreviewUrl = vi.mocked(api.filePreviewUrl);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function file(folder: string, name: string, extra: Partial<FileEntry> = {}): FileEntry {
  return {
    name,
    path: `${folder}/${name}`,
    kind: "file",
    extension: name.includes(".") ? name.slice(name.lastIndexOf(".")) : "",
    size: 100,
    file_count: 0,
    folder_count: 0,
    can_import: true,
    ...extra,
  };
}

function listing(path: string, entries: FileEntry[]): FolderListing {
  return {
    current_path: path,
    parent_path: path === "" ? null : "/",
    home_path: "/home/me",
    library_root: "/lib",
    cache: { entries: 0, updated: false },
    entries,
  };
}

const ROOTS = listing("", [
  { name: "/", path: "/", kind: "drive", file_count: 0, folder_count: 0 },
  { name: "me", path: "/home/me", kind: "drive", file_count: 0, folder_count: 0 },
]);
const DATA = listing("/data", [file("/data", "a.txt"), file("/data", "b.txt")]);

const running = (progress = "Classifying..."): IntakeJob => ({ status: "running", progress });
const done: IntakeJob = { status: "done", progress: "Done" };

async function advance(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function pathField() {
  return screen.getByLabelText("Folder path") as HTMLInputElement;
}

async function openFolder(path: string) {
  fireEvent.change(pathField(), { target: { value: path } });
  fireEvent.keyDown(pathField(), { key: "Enter" });
  await advance();
}

function rowOf(path: string) {
  return document.querySelector(`[data-testid=files-entry][data-path="${path}"]`) as HTMLElement;
}

function cardOf(path: string) {
  return document.querySelector(`[data-testid=copy-queue-item][data-path="${path}"]`) as HTMLElement | null;
}

function writeSnapshot(payload: unknown, savedAt = Date.now()) {
  localStorage.setItem(
    FILES_SNAPSHOT_KEY,
    JSON.stringify({
      version: 1,
      route: "files",
      savedAt,
      expiresAt: savedAt + 1_800_000,
      backendBase: api.DEFAULT_SERVER_URL,
      payload,
    }),
  );
}

function storedPayload() {
  const text = localStorage.getItem(FILES_SNAPSHOT_KEY);
  return text ? (JSON.parse(text) as { payload: Record<string, unknown> }).payload : null;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "requestAnimationFrame", "cancelAnimationFrame"] });
  vi.setSystemTime(new Date("2026-12-21T12:00:00Z"));
  localStorage.clear();
  browseFiles.mockReset().mockImplementation(async (options = {}) => (options.path ? DATA : ROOTS));
  importFiles.mockReset();
  getJob.mockReset();
  filePreviewUrl.mockReset().mockImplementation(async (path) => `http://127.0.0.1:7474/api/files/preview?path=${path}`);
  vi.spyOn(window, "confirm").mockReturnValue(true);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("FilesPage listing reads", () => {
  it("reads the roots at mount, and a blank path lists the roots without sending one", async () => {
    render(<FilesPage />);
    await advance();
    expect(browseFiles).toHaveBeenLastCalledWith({ scan: false });
    expect(rowOf("/")).not.toBeNull();
    await openFolder("   ");
    expect(browseFiles).toHaveBeenCalledTimes(2);
    expect(browseFiles).toHaveBeenLastCalledWith({ scan: false });
  });

  it("applies only the newest read: an older answer or failure that comes later is dropped", async () => {
    const older = deferred<FolderListing>();
    const newer = deferred<FolderListing>();
    const oldest = deferred<FolderListing>();
    browseFiles
      .mockReset()
      .mockReturnValueOnce(oldest.promise)
      .mockReturnValueOnce(older.promise)
      .mockReturnValueOnce(newer.promise);
    render(<FilesPage />);
    await openFolder("/elsewhere");
    await openFolder("/data");
    newer.resolve(DATA);
    await advance();
    expect(rowOf("/data/a.txt")).not.toBeNull();
    expect(screen.queryByText("Reading folder...")).toBeNull();

    older.resolve(listing("/elsewhere", [file("/elsewhere", "old.txt")]));
    oldest.reject(new Error("500: too late"));
    await advance();
    expect(pathField().value).toBe("/data");
    expect(rowOf("/elsewhere/old.txt")).toBeNull();
    expect(screen.queryByText("500: too late")).toBeNull();
    expect(screen.queryByText("Reading folder...")).toBeNull();
  });

  it("shows a failed read in red and keeps the listing, the path and the ticks", async () => {
    render(<FilesPage />);
    await openFolder("/data");
    fireEvent.click(screen.getByLabelText("Select a.txt for VELM0.RA intake"));
    browseFiles.mockRejectedValueOnce(new Error('400: {"detail":"That folder does not exist."}'));
    await openFolder("/data/missing");
    const error = screen.getByRole("alert");
    expect(error).toHaveTextContent('400: {"detail":"That folder does not exist."}');
    expect(error.className).toContain("text-red-400");
    expect(rowOf("/data/a.txt")).not.toBeNull();
    expect(screen.getByLabelText("Select a.txt for VELM0.RA intake")).toBeChecked();
    expect(pathField().value).toBe("/data/missing");
    expect(screen.getByRole("button", { name: "Pin current" })).toBeEnabled();
  });
});

describe("FilesPage copy queue", () => {
  it("disables Copy selected and ignores Copy in of a waiting path while an import is out", async () => {
    const reply = deferred<ImportResult>();
    importFiles.mockReturnValue(reply.promise);
    getJob.mockResolvedValue(done);
    render(<FilesPage />);
    await openFolder("/data");
    fireEvent.click(screen.getByLabelText("Select a.txt for VELM0.RA intake"));
    fireEvent.click(screen.getByRole("button", { name: "Copy selected" }));
    await advance();
    expect(screen.getByRole("button", { name: "Copy selected" })).toBeDisabled();
    fireEvent.click(within(rowOf("/data/a.txt")).getByRole("button", { name: "Copy in" }));
    fireEvent.click(screen.getByRole("button", { name: "Copy selected" }));
    await advance();
    expect(importFiles).toHaveBeenCalledTimes(1);

    reply.resolve({ jobs: [{ path: "/data/a.txt", job_id: "job-a" }], errors: [] });
    await advance(900);
    expect(cardOf("/data/a.txt")?.querySelector("[data-status=done]")).not.toBeNull();
    expect(screen.getByRole("button", { name: "Copy selected" })).toBeEnabled();
  });

  it("polls one call at a time every 900 ms, and stops at done", async () => {
    importFiles.mockResolvedValue({ jobs: [{ path: "/data/a.txt", job_id: "job-a" }], errors: [] });
    const answers = [deferred<IntakeJob>(), deferred<IntakeJob>()];
    getJob.mockImplementation(() => answers[getJob.mock.calls.length - 1].promise);
    render(<FilesPage />);
    await openFolder("/data");
    fireEvent.click(within(rowOf("/data/a.txt")).getByRole("button", { name: "Copy in" }));
    await advance(899);
    expect(getJob).not.toHaveBeenCalled();
    await advance(1);
    expect(getJob).toHaveBeenCalledWith("job-a");
    await advance(5_000);
    expect(getJob).toHaveBeenCalledTimes(1);
    answers[0].resolve(running());
    await advance(900);
    expect(getJob).toHaveBeenCalledTimes(2);
    answers[1].resolve(done);
    await advance(5_000);
    expect(getJob).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole("button", { name: "Intake options" }));
    expect(cardOf("/data/a.txt")?.querySelector("[data-status=done]")).not.toBeNull();
  });

  it("gives a re-copied path its new job only: the old job's late answer is dropped", async () => {
    importFiles
      .mockResolvedValueOnce({ jobs: [{ path: "/data/a.txt", job_id: "job-1" }], errors: [] })
      .mockResolvedValueOnce({ jobs: [{ path: "/data/a.txt", job_id: "job-2" }], errors: [] });
    const oldAnswer = deferred<IntakeJob>();
    getJob.mockImplementation((id) => (id === "job-1" ? oldAnswer.promise : Promise.resolve(done)));
    render(<FilesPage />);
    await openFolder("/data");
    fireEvent.click(screen.getByRole("button", { name: "Intake options" }));
    fireEvent.click(within(rowOf("/data/a.txt")).getByRole("button", { name: "Copy in" }));
    await advance(900);
    expect(getJob).toHaveBeenCalledWith("job-1");
    fireEvent.click(within(rowOf("/data/a.txt")).getByRole("button", { name: "Copy in" }));
    await advance(900);
    expect(getJob).toHaveBeenCalledWith("job-2");
    expect(cardOf("/data/a.txt")?.querySelector("[data-status=done]")).not.toBeNull();

    oldAnswer.resolve(running("Analyzing source..."));
    await advance(2_000);
    expect(document.querySelectorAll("[data-testid=copy-queue-item]")).toHaveLength(1);
    expect(cardOf("/data/a.txt")?.querySelector("[data-status=done]")).not.toBeNull();
    expect(getJob.mock.calls.filter(([id]) => id === "job-1")).toHaveLength(1);
  });

  it("keeps the first request's jobs when the duplicates' second request fails", async () => {
    importFiles
      .mockResolvedValueOnce({
        jobs: [{ path: "/data/a.txt", job_id: "job-a" }],
        errors: [{ path: "/data/b.txt", error: "Already archived.", duplicate: true, matches: [] }],
      })
      .mockRejectedValueOnce(new api.ApiError(503, "busy"));
    getJob.mockResolvedValue(done);
    render(<FilesPage />);
    await openFolder("/data");
    fireEvent.click(screen.getByLabelText("Select a.txt for VELM0.RA intake"));
    fireEvent.click(screen.getByLabelText("Select b.txt for VELM0.RA intake"));
    fireEvent.click(screen.getByRole("button", { name: "Copy selected" }));
    await advance(900);
    expect(cardOf("/data/a.txt")?.querySelector("[data-status=done]")).not.toBeNull();
    expect(cardOf("/data/b.txt")?.querySelector("[data-status=failed]")).toHaveTextContent("Error: 503: busy");
    expect(screen.getByLabelText("Select b.txt for VELM0.RA intake")).toBeChecked();
  });
});

describe("FilesPage snapshot", () => {
  it("writes a pending save at once when the page goes, and stops its polls", async () => {
    importFiles.mockResolvedValue({ jobs: [{ path: "/data/a.txt", job_id: "job-a" }], errors: [] });
    getJob.mockResolvedValue(running());
    const page = render(<FilesPage />);
    await openFolder("/data");
    fireEvent.click(within(rowOf("/data/a.txt")).getByRole("button", { name: "Copy in" }));
    await advance(900);
    expect(getJob).toHaveBeenCalledTimes(1);
    fireEvent.change(screen.getByLabelText("Sort files"), { target: { value: "name" } });
    fireEvent.click(screen.getByTitle("Cards view"));
    await advance(100);
    page.unmount();
    const payload = storedPayload();
    expect(payload).toMatchObject({ currentPath: "/data", sortKey: "name", viewMode: "cards" });
    expect(payload?.queue).toEqual([
      { path: "/data/a.txt", name: "a.txt", jobId: "job-a", job: { status: "running", progress: "Classifying..." } },
    ]);
    await advance(5_000);
    expect(getJob).toHaveBeenCalledTimes(1);
  });

  it("restores the folder, highlighted entry, ticks and scan flag, and polls an unfinished job again", async () => {
    writeSnapshot({
      currentPath: "/data",
      pathInput: "/data",
      scan: true,
      queue: [
        { path: "/data/a.txt", name: "a.txt", jobId: "job-a", job: running() },
        { path: "/data/b.txt", name: "b.txt", jobId: "job-b", job: done },
      ],
      intakeOpen: true,
      selectedPaths: ["/data/b.txt"],
      viewMode: "compact",
      sortKey: "name",
      sortDirection: "asc",
      groupMode: "kind",
      pinnedPlaces: [],
      scrollTop: 0,
    });
    getJob.mockResolvedValue(done);
    render(<FilesPage />);
    await advance();
    expect(browseFiles).toHaveBeenCalledWith({ path: "/data", scan: true });
    expect(screen.getByText(/^Restored from/)).toBeInTheDocument();
    expect(screen.getByLabelText("Select b.txt for VELM0.RA intake")).toBeChecked();
    expect(screen.getByText(/^Cached scan active - 0 folder summaries tracked/)).toBeInTheDocument();
    expect(cardOf("/data/a.txt")?.querySelector("[data-status=running]")).not.toBeNull();
    await advance(900);
    expect(getJob).toHaveBeenCalledTimes(1);
    expect(getJob).toHaveBeenCalledWith("job-a");
    expect(cardOf("/data/a.txt")?.querySelector("[data-status=done]")).not.toBeNull();
    expect(localStorage.getItem(VIEW_MODE_KEY)).toBe("compact");
  });

  it("leaves a restored card as saved when its poll fails", async () => {
    writeSnapshot({
      currentPath: "/data",
      queue: [{ path: "/data/a.txt", name: "a.txt", jobId: "job-a", job: running() }],
      intakeOpen: true,
    });
    getJob.mockRejectedValue(new Error("404: no such job"));
    render(<FilesPage />);
    await advance(5_000);
    expect(getJob).toHaveBeenCalledTimes(1);
    expect(cardOf("/data/a.txt")).toHaveTextContent("Classifying...");
  });

  it("starts cleanly from a foreign payload and writes no invalid view mode", async () => {
    localStorage.setItem(SORT_KEY_KEY, "name");
    writeSnapshot({
      currentPath: ["/x"],
      viewMode: { table: true },
      sortKey: 7,
      queue: [{ path: 1 }, null],
      scan: "yes",
    });
    render(<FilesPage />);
    await advance();
    expect(browseFiles).toHaveBeenCalledWith({ scan: false });
    expect(localStorage.getItem(VIEW_MODE_KEY)).toBe("table");
    expect(localStorage.getItem(SORT_KEY_KEY)).toBe("size");
    expect(screen.getByTitle("Table view")).toHaveAttribute("aria-pressed", "true");
    expect(document.querySelectorAll("[data-testid=copy-queue-item]")).toHaveLength(0);
  });
});

describe("FilesPage previews", () => {
  it("shows only the second file's preview when the first file's URL arrives late", async () => {
    const first = deferred<string>();
    filePreviewUrl.mockReset().mockReturnValueOnce(first.promise).mockResolvedValueOnce("http://preview/b");
    render(<FilesPage />);
    await openFolder("/data");
    fireEvent.click(rowOf("/data/a.txt"));
    fireEvent.click(rowOf("/data/b.txt"));
    await advance();
    first.resolve("http://preview/a");
    await advance();
    const panel = screen.getByRole("region", { name: "Source preview" });
    expect(panel.querySelector("iframe")?.getAttribute("src")).toBe("http://preview/b");
    expect(panel.querySelector("iframe")?.getAttribute("sandbox")).toBe("");
  });

  it("shows a URL that cannot be built in red in both preview places", async () => {
    filePreviewUrl.mockReset().mockRejectedValue(new Error("No compatible VELM0.RA server answered."));
    render(<FilesPage />);
    await openFolder("/data");
    fireEvent.click(screen.getByRole("button", { name: "Intake options" }));
    fireEvent.click(rowOf("/data/a.txt"));
    await advance();
    const messages = screen.getAllByText("No compatible VELM0.RA server answered.");
    expect(messages).toHaveLength(2);
    for (const message of messages) expect(message.className).toContain("text-red-400");
  });
});
