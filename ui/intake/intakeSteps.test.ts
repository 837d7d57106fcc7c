import { litSegments } from "./intakeSteps";

describe("litSegments", () => {
  it.each([
    ["running, no progress", "running", "", [false, false, false]],
    ["running, first step", "running", "Analyzing source...", [true, false, false]],
    ["running, second step", "running", "Classifying...", [true, true, false]],
    ["running, reports Done before the status", "running", "Done", [true, true, true]],
    ["running, unknown progress text", "running", "Uploading", [false, false, false]],
    ["done, whatever progress says", "done", "Analyzing source...", [true, true, true]],
    ["done, unknown progress text", "done", "something else", [true, true, true]],
    ["failed keeps the step it reached", "failed", "Classifying...", [true, true, false]],
  ])("%s", (_label, status, progress, expected) => {
    expect(litSegments({ status, progress })).toEqual(expected);
  });

  it("treats a missing progress like an empty one", () => {
    expect(litSegments({ status: "queued", progress: null })).toEqual([false, false, false]);
  });
});
