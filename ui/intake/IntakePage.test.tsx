import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { DuplicateCheckResult, FrameworkDetail, IngestStarted, IntakeJob } from "../api";
import * as api from "../api";
import { INTAKE_SNAPSHOT_KEY } from "./intakeSnapshot";
import { IntakePage } from "./IntakePage";
import { sha256Hex as realSha256Hex } from "./sha256";

// The digest itself is tested on real files in sha256.test.ts; here it only has to reach the check.
vi.mock("./sha256", () => ({ sha256Hex: vi.fn(async (file: File) => `sha256-of-${file.name}`) }));

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  checkDuplicate: vi.fn(),
  getJob: vi.fn(),
  uploadForIngest: vi.fn(),
  getFrameworkDetail: vi.fn(),
  frameworkPreviewUrl: vi.fn(),
  openWorkingCopy: vi.fn(),
  revealWorkingCopy: vi.fn(),
}));

const checkDuplicate = vi.mocked(api.checkDuplicate);
const getJob = vi.mocked(api.getJob);
const uploadForIngest = vi.mocked(api.uploadForIngest);
const getFrameworkDetail = vi.mocked(api.getFrameworkDetail);
const frameworkPreviewUrl = vi.mocked(api.frameworkPreviewUrl);

const sha256Hex = vi.mocked(realSha256Hex);
const MINUTE = 60_000;

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function file(name: string, content = name, type = "text/plain", lastModified = 1_000): File {
  return new File([content], name, { type, lastModified });
}

function doneJob(title: string, mime = "text/plain"): IntakeJob {
  return {
    status: "done",
    progress: "Done",
    result: { path: `/lib/${title}`, title, category: "documents", mime_type: mime, storage_folder: "documents" },
  };
}

/** Lets pending promises settle and runs the timers due within `ms`. */
async function advance(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function drop(files: File[]) {
  fireEvent.drop(screen.getByTestId("intake-drop-zone"), { dataTransfer: { files, types: ["Files"] } });
}

function entries() {
  return screen.queryAllByTestId("intake-queue-entry");
}

function storedSnapshot() {
  const text = localStorage.getItem(INTAKE_SNAPSHOT_KEY);
  return text ? JSON.parse(text) : null;
}

function writeSnapshot(payload: unknown, savedAt: number) {
  localStorage.setItem(
    INTAKE_SNAPSHOT_KEY,
    JSON.stringify({
      version: 1,
      route: "intake",
      savedAt,
      expiresAt: savedAt + 30 * MINUTE,
      backendBase: api.DEFAULT_SERVER_URL,
      payload,
    }),
  );
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(new Date("2026-12-21T12:00:00Z"));
  localStorage.clear();
  checkDuplicate.mockReset().mockResolvedValue({ duplicate: false });
  getJob.mockReset();
  uploadForIngest.mockReset();
  getFrameworkDetail.mockReset();
  frameworkPreviewUrl.mockReset();
  vi.spyOn(window, "confirm").mockReturnValue(true);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("IntakePage ingestion", () => {
  it("passes the files of a batch one at a time, with the hints trimmed as they stood at its start", async () => {
    const uploads = [deferred<IngestStarted>(), deferred<IngestStarted>(), deferred<IngestStarted>()];
    uploadForIngest.mockImplementation(() => uploads[uploadForIngest.mock.calls.length - 1].promise);
    render(<IntakePage />);
    fireEvent.change(screen.getByLabelText("Context hint"), { target: { value: "  field research " } });
    fireEvent.change(screen.getByLabelText("Folder override"), { target: { value: "   " } });

    drop([file("a.txt"), file("b.txt"), file("c.txt")]);
    await advance();
    expect(entries()).toHaveLength(1);
    expect(entries()[0]).toHaveTextContent("Queuing a.txt...");
    expect(checkDuplicate).toHaveBeenCalledWith({
      sha256: "sha256-of-a.txt",
      file_name: "a.txt",
      size: 5,
    });
    expect(uploadForIngest).toHaveBeenCalledWith(expect.any(File), { context_hint: "field research" });

    fireEvent.change(screen.getByLabelText("Context hint"), { target: { value: "changed" } });
    uploads[0].resolve({ job_id: "job-a" });
    await advance();
    expect(entries()).toHaveLength(2);
    expect(uploadForIngest).toHaveBeenLastCalledWith(expect.any(File), { context_hint: "field research" });
    uploads[1].reject(new Error("Ingest failed: 500"));
    await advance();
    expect(entries()).toHaveLength(3);
    expect(entries()[1]).toHaveTextContent("Error: Ingest failed: 500");
    uploads[2].resolve({ job_id: "job-c" });
    await advance();

    drop([file("d.txt")]);
    await advance();
    expect(uploadForIngest).toHaveBeenLastCalledWith(expect.any(File), { context_hint: "changed" });
  });

  it("asks before a duplicate: Cancel records the skip and goes on, OK uploads with consent", async () => {
    const matches = Array.from({ length: 6 }, (_, i) => ({ path: `/lib/m${i}`, title: i === 2 ? "" : `Match ${i}` }));
    checkDuplicate.mockImplementation(
      async ({ file_name }) =>
        (file_name === "dup.txt" || file_name === "again.txt"
          ? { duplicate: true, matches }
          : { duplicate: false }) as DuplicateCheckResult,
    );
    const confirm = vi.mocked(window.confirm).mockReturnValueOnce(false).mockReturnValueOnce(true);
    uploadForIngest.mockResolvedValue({ job_id: "job" });
    getJob.mockResolvedValue({ status: "running", progress: "Analyzing source..." });
    render(<IntakePage />);

    drop([file("dup.txt"), file("next.txt"), file("again.txt")]);
    await advance();
    expect(confirm.mock.calls[0][0]).toBe(
      "VELM0.RA already has 6 artifact(s) with the same content hash.\n\n" +
        "- Match 0\n- Match 1\n- /lib/m2\n- Match 3\n\nImport another working copy anyway?",
    );
    const skipped = entries()[0];
    expect(within(skipped).getByTestId("intake-status-line")).toHaveTextContent("Pending...");
    expect(skipped).toHaveTextContent("Duplicate skipped by user.");
    expect(uploadForIngest.mock.calls.map(([sent, options]) => [sent.name, options])).toEqual([
      ["next.txt", {}],
      ["again.txt", { allow_duplicate: true }],
    ]);
  });

  it("uploads without consent when hashing or the duplicate check fails", async () => {
    checkDuplicate.mockResolvedValue({ duplicate: true, matches: [] });
    checkDuplicate.mockRejectedValueOnce(new Error("500: down"));
    sha256Hex.mockRejectedValueOnce(new DOMException("unreadable", "NotReadableError"));
    uploadForIngest.mockResolvedValue({ job_id: "job" });
    getJob.mockResolvedValue({ status: "running" });
    render(<IntakePage />);
    drop([file("unreadable.txt"), file("a.txt")]);
    await advance();
    expect(uploadForIngest.mock.calls.map(([sent, options]) => [sent.name, options])).toEqual([
      ["unreadable.txt", {}],
      ["a.txt", {}],
    ]);
    expect(checkDuplicate).toHaveBeenCalledTimes(1);
    expect(window.confirm).not.toHaveBeenCalled();
  });

  it("takes picked files through the hidden chooser in the order it gives them", async () => {
    uploadForIngest.mockResolvedValue({ job_id: "job" });
    getJob.mockResolvedValue({ status: "running" });
    render(<IntakePage />);
    const chooser = screen.getByTestId("intake-file-chooser") as HTMLInputElement;
    const click = vi.spyOn(chooser, "click");
    fireEvent.click(screen.getByText("Drop files here"));
    expect(click).toHaveBeenCalledTimes(1);
    fireEvent.change(chooser, { target: { files: [file("second.txt"), file("first.txt")] } });
    await advance();
    expect(uploadForIngest.mock.calls.map(([sent]) => sent.name)).toEqual(["second.txt", "first.txt"]);
  });

  it("ignores a drop that carries no files", async () => {
    render(<IntakePage />);
    fireEvent.drop(screen.getByTestId("intake-drop-zone"), { dataTransfer: { files: [], types: ["text/plain"] } });
    await advance();
    expect(entries()).toHaveLength(0);
    expect(screen.queryByText("Processing queue")).toBeNull();
  });

  it("shows the drag state while files hover over the zone", () => {
    render(<IntakePage />);
    const zone = screen.getByTestId("intake-drop-zone");
    fireEvent.dragOver(zone, { dataTransfer: { files: [], types: ["Files"] } });
    expect(screen.getByText("Release to ingest")).toBeInTheDocument();
    fireEvent.dragLeave(zone, { relatedTarget: document.body });
    expect(screen.getByText("Drop files here")).toBeInTheDocument();
  });
});

describe("IntakePage polls", () => {
  it("follows a job every 800 ms until done, one request at a time", async () => {
    uploadForIngest.mockResolvedValue({ job_id: "job-a" });
    const answers = [deferred<IntakeJob>(), deferred<IntakeJob>()];
    getJob.mockImplementation(() => answers[getJob.mock.calls.length - 1].promise);
    render(<IntakePage />);
    drop([file("a.txt")]);
    await advance(800);
    expect(getJob).toHaveBeenCalledWith("job-a");
    await advance(5000);
    expect(getJob).toHaveBeenCalledTimes(1);
    answers[0].resolve({ status: "running", progress: "Classifying..." });
    await advance();
    expect(entries()[0]).toHaveTextContent("Classifying...");
    await advance(800);
    answers[1].resolve(doneJob("a"));
    await advance(5000);
    expect(getJob).toHaveBeenCalledTimes(2);
    expect(entries()[0]).toHaveTextContent("Stored in documents");
    expect(screen.getByRole("button", { name: /Preview copy/ })).toBeInTheDocument();
  });

  it("keeps a finished card when a late running answer for the same file arrives", async () => {
    // The same file dropped twice shares one id; its second job may still run when the first is done.
    uploadForIngest.mockResolvedValueOnce({ job_id: "job-1" }).mockResolvedValueOnce({ job_id: "job-2" });
    getJob.mockImplementation(async (id) =>
      id === "job-1" ? doneJob("same") : { status: "running", progress: "Analyzing source..." },
    );
    render(<IntakePage />);
    drop([file("same.txt")]);
    await advance();
    drop([file("same.txt")]);
    await advance(800);
    await advance(800);
    const cards = entries();
    expect(cards).toHaveLength(2);
    expect(cards[0]).toHaveTextContent("Stored in documents");
  });

  it("leaves the card at its last state when a poll fails, and stops polling", async () => {
    uploadForIngest.mockResolvedValue({ job_id: "job-a" });
    getJob
      .mockResolvedValueOnce({ status: "running", progress: "Analyzing source..." })
      .mockRejectedValueOnce(new Error("500"));
    render(<IntakePage />);
    drop([file("a.txt")]);
    await advance(800);
    await advance(800);
    await advance(5000);
    expect(getJob).toHaveBeenCalledTimes(2);
    expect(entries()[0]).toHaveTextContent("Analyzing source...");
    expect(entries()[0].querySelector("[data-status]")).toHaveAttribute("data-status", "running");
  });

  it("stops polling when the page unmounts", async () => {
    uploadForIngest.mockResolvedValue({ job_id: "job-a" });
    getJob.mockResolvedValue({ status: "running" });
    const { unmount } = render(<IntakePage />);
    drop([file("a.txt")]);
    await advance(800);
    expect(getJob).toHaveBeenCalledTimes(1);
    unmount();
    await advance(10_000);
    expect(getJob).toHaveBeenCalledTimes(1);
  });

  it("Clear done and the cross remove items", async () => {
    uploadForIngest
      .mockResolvedValueOnce({ job_id: "done" })
      .mockRejectedValueOnce(new Error("no"))
      .mockResolvedValueOnce({ job_id: "run" });
    getJob.mockImplementation(async (id) => (id === "done" ? doneJob("a") : { status: "running" }));
    render(<IntakePage />);
    drop([file("a.txt"), file("b.txt"), file("c.txt")]);
    await advance(800);
    fireEvent.click(screen.getByRole("button", { name: "Clear done" }));
    expect(entries().map((entry) => entry.textContent)).toEqual([
      expect.stringContaining("b.txt"),
      expect.stringContaining("c.txt"),
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Remove b.txt" }));
    expect(entries()).toHaveLength(1);
  });
});

describe("IntakePage preview", () => {
  async function pageWithTwoDoneItems() {
    uploadForIngest.mockResolvedValueOnce({ job_id: "img" }).mockResolvedValueOnce({ job_id: "txt" });
    getJob.mockImplementation(async (id) =>
      id === "img" ? doneJob("photo", "image/png") : doneJob("notes", "text/html"),
    );
    render(<IntakePage />);
    drop([file("photo.png", "png", "image/png"), file("notes.html", "<p>", "text/html")]);
    await advance(1600);
    return screen.getAllByRole("button", { name: /Preview copy/ });
  }

  it("shows an image as an image and a text kind in a sandboxed frame", async () => {
    getFrameworkDetail.mockImplementation(
      async (path) => ({ path, title: path, copy_path: `${path}.copy` }) as FrameworkDetail,
    );
    frameworkPreviewUrl.mockImplementation(async (path) => `http://server/preview?path=${path}`);
    const [photo, notes] = await pageWithTwoDoneItems();
    fireEvent.click(photo);
    expect(screen.getByText("Preparing preview...")).toBeInTheDocument();
    await advance();
    expect(screen.getByRole("img", { name: "photo" })).toHaveAttribute("src", "http://server/preview?path=/lib/photo");
    expect(screen.getByTestId("intake-preview-path")).toHaveTextContent("/lib/photo.copy");
    fireEvent.click(notes);
    await advance();
    const frame = screen.getByTitle("notes");
    expect(frame.tagName).toBe("IFRAME");
    expect(frame).toHaveAttribute("sandbox", "");
  });

  it("a late answer for an earlier item neither replaces the current preview nor returns after close", async () => {
    const slow = deferred<FrameworkDetail>();
    getFrameworkDetail.mockImplementation((path) =>
      path === "/lib/photo" ? slow.promise : Promise.resolve({ path, title: "notes", mime_type: "video/mp4" }),
    );
    frameworkPreviewUrl.mockResolvedValue("http://server/preview");
    const [photo, notes] = await pageWithTwoDoneItems();
    fireEvent.click(photo);
    fireEvent.click(notes);
    await advance();
    expect(screen.getByText(/Inline preview is not available for this file type yet/)).toBeInTheDocument();
    slow.resolve({ path: "/lib/photo", title: "photo" });
    await advance();
    expect(screen.queryByRole("img")).toBeNull();

    const late = deferred<FrameworkDetail>();
    getFrameworkDetail.mockReturnValue(late.promise);
    fireEvent.click(photo);
    fireEvent.click(screen.getByRole("button", { name: "Close preview" }));
    late.resolve({ path: "/lib/photo", title: "photo" });
    await advance();
    expect(screen.getByText("Preview a completed intake item here.")).toBeInTheDocument();
  });

  it("shows the error of a failed load with the buttons still there", async () => {
    getFrameworkDetail.mockRejectedValue(new Error("404: gone"));
    frameworkPreviewUrl.mockResolvedValue("http://server/preview");
    const [photo] = await pageWithTwoDoneItems();
    fireEvent.click(photo);
    await advance();
    expect(screen.getByRole("alert")).toHaveTextContent("404: gone");
    expect(screen.getByRole("button", { name: "Open copy" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Reveal copy" })).toBeInTheDocument();
  });
});

describe("IntakePage snapshot", () => {
  it("saves 350 ms after a change, and a change just before leaving is not saved", async () => {
    const { unmount } = render(<IntakePage />);
    await advance(350);
    expect(storedSnapshot().payload).toEqual({ contextHint: "", folderHint: "", queue: [] });
    fireEvent.change(screen.getByLabelText("Context hint"), { target: { value: "late" } });
    await advance(300);
    unmount();
    await advance(1000);
    expect(storedSnapshot().payload.contextHint).toBe("");
  });

  it("keeps saving while polls change the queue faster than the save delay", async () => {
    uploadForIngest.mockImplementation(async (sent) => ({ job_id: sent.name }));
    let beat = 0;
    getJob.mockImplementation(async () => ({ status: "running", progress: `step ${(beat += 1)}` }));
    render(<IntakePage />);
    // Six jobs whose polls are 150 ms apart: the queue changes about every 133 ms.
    for (let i = 0; i < 6; i += 1) {
      drop([file(`f${i}.txt`)]);
      await advance(150);
    }
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    for (let step = 0; step < 21; step += 1) await advance(100);
    const saves = setItem.mock.calls.filter(([key]) => key === INTAKE_SNAPSHOT_KEY).length;
    expect(beat).toBeGreaterThan(12);
    // 2.1 s of steady changes: a save in every 350 ms window.
    expect(saves).toBeGreaterThanOrEqual(5);
  });

  it("restores hints, queue and preview, marking running jobs older than 20 minutes", async () => {
    const running: IntakeJob = { status: "running", progress: "Classifying..." };
    writeSnapshot(
      {
        contextHint: "ctx",
        folderHint: "folder",
        queue: [
          { localId: "old:1:1", name: "old.txt", size: 1, type: "", jobId: "j1", job: running },
          { localId: "wait:1:1", name: "wait.txt", size: 1, type: "", jobId: null, job: null },
          { localId: "done:1:1", name: "done.txt", size: 1, type: "", jobId: "j2", job: doneJob("done") },
        ],
        previewPath: "/lib/gone",
      },
      Date.now() - 25 * MINUTE,
    );
    getFrameworkDetail.mockRejectedValue(new Error("404: not found"));
    frameworkPreviewUrl.mockResolvedValue("http://server/preview");
    render(<IntakePage />);
    expect(screen.getByLabelText("Context hint")).toHaveValue("ctx");
    expect(screen.getByLabelText("Folder override")).toHaveValue("folder");
    expect(screen.getByText("Restored from 25 minutes ago.")).toBeInTheDocument();
    expect(entries()).toHaveLength(3);
    expect(entries()[0]).toHaveTextContent("This in-progress job is from an older session.");
    expect(entries()[1]).toHaveTextContent("Queuing wait.txt...");
    expect(entries()[1]).not.toHaveTextContent("older session");
    await advance();
    expect(screen.getByText("Restored preview")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("404: not found");
    await advance(5000);
    expect(getJob).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    expect(screen.queryByText(/Restored from/)).toBeNull();
    expect(entries()).toHaveLength(1);
    expect(entries()[0]).toHaveTextContent("done.txt");
  });

  it("a restored preview shows its detail as the item", async () => {
    writeSnapshot({ contextHint: "", folderHint: "", queue: [], previewPath: "/lib/photo" }, Date.now() - MINUTE);
    getFrameworkDetail.mockResolvedValue({ path: "/lib/photo", title: "Sunset", mime_type: "image/jpeg" });
    frameworkPreviewUrl.mockResolvedValue("http://server/p");
    render(<IntakePage />);
    expect(screen.getByText("Preparing preview...")).toBeInTheDocument();
    await advance();
    expect(screen.getByRole("img", { name: "Sunset" })).toBeInTheDocument();
    expect(screen.getByText("Restored from 1 minute ago.")).toBeInTheDocument();
  });

  it("Clear removes the snapshot, and leaving without a change leaves none", async () => {
    writeSnapshot({ contextHint: "keep", folderHint: "", queue: [] }, Date.now() - MINUTE);
    const { unmount } = render(<IntakePage />);
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(screen.queryByText(/Restored from/)).toBeNull();
    expect(screen.getByLabelText("Context hint")).toHaveValue("keep");
    await advance(1000);
    unmount();
    expect(storedSnapshot()).toBeNull();
  });

  it("opening the page renews a restored snapshot", async () => {
    const savedAt = Date.now() - 10 * MINUTE;
    writeSnapshot({ contextHint: "", folderHint: "", queue: [] }, savedAt);
    render(<IntakePage />);
    await advance(350);
    expect(storedSnapshot().savedAt).toBe(Date.now());
    expect(storedSnapshot().expiresAt).toBe(Date.now() + 30 * MINUTE);
  });
});
