import type { ArchivistState } from "../api";
import type { ArchivistTurn } from "./archivistStore";
import { DEFAULT_MODE_TEXT, currentModeText, transcriptPathOf, turnTimeText } from "./turnView";

const STATE: ArchivistState = {
  greeting: "Hi.",
  context: { indexed: 0 },
  provider: "claude",
  prompt_version: "v1",
  routing_mode: "cloud_first_with_local_fallback",
  effective_route: "cloud",
};
const turns = (...paths: (string | undefined)[]): ArchivistTurn[] =>
  paths.map((transcriptPath, index) => ({ id: `t${index}`, role: "assistant", text: "r", transcriptPath }));

describe("transcriptPathOf", () => {
  it.each<[string, ArchivistState | null, ArchivistTurn[], string]>([
    ["the state's path first", { ...STATE, transcript_path: "/s" }, turns("/a"), "/s"],
    [
      "the newest turn's when the state's is null",
      { ...STATE, transcript_path: null },
      turns("/a", "/b", undefined),
      "/b",
    ],
    ["the newest turn's without a state", null, turns("/a", undefined), "/a"],
    ["empty when nothing names one", STATE, turns(undefined), ""],
  ])("gives %s", (_case, state, list, path) => {
    expect(transcriptPathOf(state, list)).toBe(path);
  });
});

describe("currentModeText", () => {
  it("spells the routing mode with blanks for its underscores", () => {
    expect(currentModeText(STATE)).toBe("Routing through claude with cloud first with local fallback policy.");
    expect(currentModeText(null)).toBe(DEFAULT_MODE_TEXT);
  });
});

describe("turnTimeText", () => {
  it.each([
    ["2026-05-01T10:00:00.000Z", new Date("2026-05-01T10:00:00.000Z").toLocaleString("en-GB")],
    ["last Tuesday", ""],
    [undefined, ""],
  ])("shows %j as %j", (createdAt, text) => {
    expect(turnTimeText({ id: "x", role: "user", text: "", createdAt }, "en-GB")).toBe(text);
  });
});
