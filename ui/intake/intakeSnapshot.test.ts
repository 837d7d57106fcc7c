import type { IntakeJob } from "../api";
import { newQueueItem, type DropQueueItem } from "./dropQueue";
import { buildIntakeSnapshot, restoreIntakeSnapshot, STALE_JOB_AGE_MS } from "./intakeSnapshot";

const MINUTE = 60_000;

function entry(localId: string, extra: Partial<DropQueueItem> = {}): DropQueueItem {
  return { localId, name: `${localId}.txt`, size: 3, type: "text/plain", jobId: null, job: null, ...extra };
}

describe("buildIntakeSnapshot", () => {
  it("keeps the hints, the oldest 20 items without their files, and the previewed path", () => {
    const file = new File(["abc"], "0.txt");
    const queue = Array.from({ length: 25 }, (_, i) => entry(String(i), i === 0 ? { file } : {}));
    const payload = buildIntakeSnapshot({ contextHint: " ctx ", folderHint: "f", queue, previewPath: "/lib/x" });
    expect(payload.contextHint).toBe(" ctx ");
    expect(payload.folderHint).toBe("f");
    expect(payload.queue.map((saved) => saved.localId)).toEqual(Array.from({ length: 20 }, (_, i) => String(i)));
    expect("file" in payload.queue[0]).toBe(false);
    expect(payload.previewPath).toBe("/lib/x");
    expect(JSON.parse(JSON.stringify(payload))).toEqual(payload);
  });

  it("saves every field of a new item except its file", () => {
    const file = new File(["abc"], "a.txt", { type: "text/plain", lastModified: 7 });
    const [saved] = buildIntakeSnapshot({ contextHint: "", folderHint: "", queue: [newQueueItem(file)] }).queue;
    expect(JSON.parse(JSON.stringify(saved))).toEqual({
      localId: "a.txt:3:7",
      name: "a.txt",
      size: 3,
      type: "text/plain",
      jobId: null,
      job: null,
      restored: false,
      needsRefresh: false,
    });
  });

  it("leaves previewPath out when nothing is previewed", () => {
    expect(
      "previewPath" in buildIntakeSnapshot({ contextHint: "", folderHint: "", queue: [], previewPath: null }),
    ).toBe(false);
  });
});

describe("restoreIntakeSnapshot", () => {
  const running: IntakeJob = { status: "running", progress: "Classifying..." };
  const done: IntakeJob = { status: "done", progress: "Done" };

  it("brings back the first 12 saved items, each marked restored", () => {
    const queue = Array.from({ length: 20 }, (_, i) => entry(String(i)));
    const restored = restoreIntakeSnapshot({ contextHint: "c", folderHint: "f", queue }, 0);
    expect(restored.queue.map((item) => item.localId)).toEqual(Array.from({ length: 12 }, (_, i) => String(i)));
    expect(restored.queue.every((item) => item.restored)).toBe(true);
    expect(restored).toMatchObject({ contextHint: "c", folderHint: "f", previewPath: null });
  });

  it.each<[string, Partial<DropQueueItem>, number, boolean]>([
    ["running job, 10 minutes old", { jobId: "j", job: running }, 10 * MINUTE, false],
    ["running job, 25 minutes old", { jobId: "j", job: running }, 25 * MINUTE, true],
    ["uploaded, never polled, 25 minutes old", { jobId: "j", job: null }, 25 * MINUTE, true],
    ["done job, 25 minutes old", { jobId: "j", job: done }, 25 * MINUTE, false],
    ["waiting for its upload, 25 minutes old", { jobId: null, job: null }, 25 * MINUTE, false],
    ["exactly at the limit", { jobId: "j", job: running }, STALE_JOB_AGE_MS, false],
    ["a stored stale mark is not used", { jobId: "j", job: done, needsRefresh: true }, 25 * MINUTE, false],
  ])("stale mark: %s", (_label, fields, age, stale) => {
    const [item] = restoreIntakeSnapshot({ queue: [entry("a", fields)] }, age).queue;
    expect(item.needsRefresh).toBe(stale);
  });

  it("starts empty from a payload that is missing or malformed", () => {
    for (const payload of [
      null,
      "text",
      [],
      { queue: "nope", contextHint: 4 },
      { queue: [null, 3, { name: "no id" }] },
    ]) {
      expect(restoreIntakeSnapshot(payload, 0)).toEqual({
        contextHint: "",
        folderHint: "",
        queue: [],
        previewPath: null,
      });
    }
  });

  it("round-trips through JSON with the previewed path", () => {
    const saved = buildIntakeSnapshot({
      contextHint: "ctx",
      folderHint: "",
      queue: [entry("a", { jobId: "j", job: done })],
      previewPath: "/lib/a.png",
    });
    const restored = restoreIntakeSnapshot(JSON.parse(JSON.stringify(saved)), 5 * MINUTE);
    expect(restored.previewPath).toBe("/lib/a.png");
    expect(restored.queue[0]).toMatchObject({
      localId: "a",
      jobId: "j",
      job: done,
      restored: true,
      needsRefresh: false,
    });
  });
});
