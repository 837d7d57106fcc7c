import type { IntakeJob } from "../api";
import {
  applyJob,
  clearDone,
  duplicatePromptText,
  failItems,
  intakeFileKey,
  newQueueItem,
  removeItems,
  removeUnfinished,
  setJobId,
  type DropQueueItem,
} from "./dropQueue";
import { failureText } from "./failureText";

function item(localId: string, job: IntakeJob | null = null, extra: Partial<DropQueueItem> = {}): DropQueueItem {
  return { localId, name: localId, size: 1, type: "", jobId: null, job, ...extra };
}

const running: IntakeJob = { status: "running", progress: "Classifying..." };
const done: IntakeJob = { status: "done", progress: "Done", result: { path: "/lib/a", title: "A" } };
const failed: IntakeJob = { status: "failed", progress: "", error: "boom" };

describe("queue items", () => {
  it("keys a file by name, size and modification time", () => {
    const file = new File(["hello"], "notes.txt", { type: "text/plain", lastModified: 1_700_000_000_123 });
    expect(intakeFileKey(file)).toBe("notes.txt:5:1700000000123");
    expect(newQueueItem(file)).toMatchObject({
      localId: "notes.txt:5:1700000000123",
      file,
      name: "notes.txt",
      size: 5,
      type: "text/plain",
      jobId: null,
      job: null,
    });
  });

  it("describes a failure by its kind and message", () => {
    expect(failureText(new Error("Ingest failed: 500"))).toBe("Error: Ingest failed: 500");
    expect(failureText(new TypeError("Failed to fetch"))).toBe("TypeError: Failed to fetch");
    expect(failureText("plain")).toBe("Error: plain");
  });
});

describe("applyJob", () => {
  it.each<[string, IntakeJob | null, IntakeJob, IntakeJob | null]>([
    ["waiting takes a running job", null, running, running],
    ["running takes a newer running job", { status: "running", progress: "Analyzing source..." }, running, running],
    ["running takes done", running, done, done],
    ["running takes failed", running, failed, failed],
    ["done ignores a late running answer", done, running, done],
    ["done ignores a failure of another upload", done, failed, done],
    ["failed ignores a late running answer", failed, running, failed],
    ["failed takes done", failed, done, done],
    ["done takes a newer done", done, { ...done, progress: "Done again" }, { ...done, progress: "Done again" }],
  ])("%s", (_label, before, answer, after) => {
    const [updated] = applyJob([item("a", before)], "a", answer);
    expect(updated.job).toEqual(after);
  });

  it("updates every item with the id, clears their stale mark and leaves the others alone", () => {
    const other = item("b", running);
    const queue = [item("a", null, { restored: true, needsRefresh: true }), other, item("a", running)];
    const next = applyJob(queue, "a", done);
    expect(next.map((entry) => entry.job?.status)).toEqual(["done", "running", "done"]);
    expect(next[0].needsRefresh).toBe(false);
    expect(next[1]).toBe(other);
  });

  it("writes a page failure as a job with empty id and progress", () => {
    const [updated] = failItems([item("a")], "a", "Duplicate skipped by user.");
    expect(updated.job).toEqual({ id: "", progress: "", status: "failed", error: "Duplicate skipped by user." });
  });
});

describe("queue controls", () => {
  const queue = [
    item("done", done),
    item("failed", failed),
    item("running", running, { jobId: "j1" }),
    item("waiting"),
  ];

  it("Clear done keeps failed, running and waiting items", () => {
    expect(clearDone(queue).map((entry) => entry.localId)).toEqual(["failed", "running", "waiting"]);
  });

  it("Refresh keeps only finished items", () => {
    expect(removeUnfinished(queue).map((entry) => entry.localId)).toEqual(["done", "failed"]);
  });

  it("the cross and the job id reach every item with the id", () => {
    const twice = [item("a"), item("b"), item("a")];
    expect(removeItems(twice, "a").map((entry) => entry.localId)).toEqual(["b"]);
    expect(setJobId(twice, "a", "job-7").map((entry) => entry.jobId)).toEqual(["job-7", null, "job-7"]);
  });
});

describe("duplicatePromptText", () => {
  it("counts every match, lists the first four and falls back to file name, then path", () => {
    const matches = [
      { path: "/lib/1", title: "First" },
      { path: "/lib/2", title: "", file_name: "second.pdf" },
      { path: "/lib/3", title: "" },
      { path: "/lib/4", title: "Fourth" },
      { path: "/lib/5", title: "Fifth" },
      { path: "/lib/6", title: "Sixth" },
    ];
    expect(duplicatePromptText(matches)).toBe(
      "VELM0.RA already has 6 artifact(s) with the same content hash.\n\n" +
        "- First\n- second.pdf\n- /lib/3\n- Fourth\n\n" +
        "Import another working copy anyway?",
    );
  });
});
