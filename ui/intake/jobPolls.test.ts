import type { IntakeJob } from "../api";
import { createJobPolls } from "./jobPolls";

interface Deferred {
  resolve: (job: IntakeJob) => void;
  reject: (error: Error) => void;
}

/** A server whose answers the test hands out one by one. */
function fakeServer() {
  const pending: Deferred[] = [];
  const getJob = vi.fn(
    (_jobId: string) =>
      new Promise<IntakeJob>((resolve, reject) => {
        pending.push({ resolve, reject });
      }),
  );
  return { getJob, pending };
}

async function settle() {
  await Promise.resolve();
  await Promise.resolve();
}

describe("createJobPolls", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("polls 800 ms after the upload, then 800 ms after each answer, until done", async () => {
    const server = fakeServer();
    const answers: IntakeJob[] = [];
    const polls = createJobPolls({ getJob: server.getJob, onAnswer: (_, job) => answers.push(job) });
    polls.follow("a", "job-1");
    vi.advanceTimersByTime(799);
    expect(server.getJob).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(server.getJob).toHaveBeenCalledWith("job-1");
    server.pending[0].resolve({ status: "running", progress: "Analyzing source..." });
    await settle();
    vi.advanceTimersByTime(800);
    expect(server.getJob).toHaveBeenCalledTimes(2);
    server.pending[1].resolve({ status: "done", progress: "Done" });
    await settle();
    vi.advanceTimersByTime(5000);
    expect(server.getJob).toHaveBeenCalledTimes(2);
    expect(answers.map((job) => job.status)).toEqual(["running", "done"]);
    expect(polls.active).toBe(0);
  });

  it("never has two polls of one job in flight", async () => {
    const server = fakeServer();
    const polls = createJobPolls({ getJob: server.getJob, onAnswer: () => {} });
    polls.follow("a", "job-1");
    polls.follow("a", "job-1");
    vi.advanceTimersByTime(10_000);
    expect(server.getJob).toHaveBeenCalledTimes(1);
    server.pending[0].resolve({ status: "running" });
    await settle();
    vi.advanceTimersByTime(800);
    expect(server.getJob).toHaveBeenCalledTimes(2);
  });

  it("stops silently at the first failed poll", async () => {
    const server = fakeServer();
    const onAnswer = vi.fn();
    const polls = createJobPolls({ getJob: server.getJob, onAnswer });
    polls.follow("a", "job-1");
    vi.advanceTimersByTime(800);
    server.pending[0].reject(new Error("500: boom"));
    await settle();
    vi.advanceTimersByTime(5000);
    expect(server.getJob).toHaveBeenCalledTimes(1);
    expect(onAnswer).not.toHaveBeenCalled();
    expect(polls.active).toBe(0);
  });

  it("drops answers that arrive after stopAll and starts nothing more", async () => {
    const server = fakeServer();
    const onAnswer = vi.fn();
    const polls = createJobPolls({ getJob: server.getJob, onAnswer });
    polls.follow("a", "job-1");
    polls.follow("b", "job-2");
    vi.advanceTimersByTime(800);
    polls.stopAll();
    server.pending[0].resolve({ status: "running" });
    server.pending[1].resolve({ status: "done" });
    await settle();
    polls.follow("c", "job-3");
    vi.advanceTimersByTime(5000);
    expect(onAnswer).not.toHaveBeenCalled();
    expect(server.getJob).toHaveBeenCalledTimes(2);
  });

  it("stops following the jobs of removed items, dropping an answer still on its way", async () => {
    const server = fakeServer();
    const onAnswer = vi.fn();
    const polls = createJobPolls({ getJob: server.getJob, onAnswer });
    polls.follow("a", "job-1");
    polls.follow("b", "job-2");
    polls.follow("a", "job-3");
    vi.advanceTimersByTime(800);
    polls.forget("a");
    server.pending.forEach((answer) => answer.resolve({ status: "running" }));
    await settle();
    expect(onAnswer.mock.calls.map(([localId]) => localId)).toEqual(["b"]);
    vi.advanceTimersByTime(800);
    expect(server.getJob).toHaveBeenCalledTimes(4);
    expect(server.getJob).toHaveBeenLastCalledWith("job-2");
    expect(polls.active).toBe(1);
  });
});
