import type { FrameworkRecord, ImportError, ImportFilesBody, ImportResult } from "../api";
import { ApiError } from "../api";
import { duplicatePromptText, importWithDuplicateConfirm, mergeImportReplies } from "./duplicateImport";

function duplicate(path: string, matches: Partial<FrameworkRecord>[] = []): ImportError {
  return { path, error: "Duplicate content.", duplicate: true, matches: matches as FrameworkRecord[] };
}

describe("duplicatePromptText", () => {
  it("counts every duplicate and lists four, each with at most two matches", () => {
    const match = (n: number): Partial<FrameworkRecord> => ({ title: `Item ${n}`, domain: "Research" });
    const five = ["/a/1.txt", "/a/2.txt", "/a/3.txt", "/a/4.txt", "/a/5.txt"].map((path) =>
      duplicate(path, [match(1), match(2), match(3)]),
    );
    const text = duplicatePromptText(five);
    expect(text.split("\n")[0]).toBe("VELM0.RA found 5 duplicate file(s) already in the archive.");
    expect(text).toContain("- 4.txt\n    matches: Item 1 (Research)\n    matches: Item 2 (Research)\n\n");
    expect(text).not.toContain("5.txt");
    expect(text).not.toContain("Item 3");
    expect(text.endsWith("\n\nOriginals stay untouched either way. Import another VELM0.RA working copy anyway?")).toBe(
      true,
    );
  });

  it.each([
    [{ title: "Deed", domain: "Legal" }, "matches: Deed (Legal)"],
    [{ title: "", file_name: "deed.pdf", category: "documents" }, "matches: deed.pdf (documents)"],
    [{ path: "/lib/media/clip.mp4", category: "media" }, "matches: /lib/media/clip.mp4 (media)"],
    [{ path: "/lib/x" }, "matches: /lib/x (archive)"],
  ])("a match %o reads %s", (match, line) => {
    expect(duplicatePromptText([duplicate("/in/x", [match])])).toContain(`\n    ${line}\n`);
  });

  it.each([
    ["/in/notes.txt", "- notes.txt"],
    ["C:\\in\\notes.txt", "- notes.txt"],
    ["/in/folder/", "- /in/folder/"],
  ])("lists %s as %s", (path, line) => {
    expect(duplicatePromptText([duplicate(path)]).split("\n")[2]).toBe(line);
  });
});

describe("importWithDuplicateConfirm", () => {
  const hints = { contextHint: "  case files ", folderHint: "" };
  const first: ImportResult = {
    jobs: [{ path: "/in/new.txt", job_id: "job-1" }],
    errors: [duplicate("/in/dup.txt"), { path: "/in/bad.bin", error: "Unreadable.", duplicate: false }],
  };

  function server(...replies: (ImportResult | Error)[]) {
    const bodies: ImportFilesBody[] = [];
    const importFiles = vi.fn(async (body: ImportFilesBody) => {
      bodies.push(body);
      const reply = replies[bodies.length - 1];
      if (reply instanceof Error) throw reply;
      return reply;
    });
    return { importFiles, bodies };
  }

  it("returns the first reply when the user declines", async () => {
    const { importFiles, bodies } = server(first);
    const outcome = await importWithDuplicateConfirm(["/in/new.txt", "/in/dup.txt"], hints, {
      importFiles,
      confirm: () => false,
    });
    expect(outcome).toEqual({ result: first, retryFailure: null });
    expect(bodies).toEqual([{ paths: ["/in/new.txt", "/in/dup.txt"], context_hint: "case files", folder_hint: "" }]);
  });

  it("sends the duplicates again when the user accepts, and merges both replies", async () => {
    const second: ImportResult = { jobs: [{ path: "/in/dup.txt", job_id: "job-2" }], errors: [] };
    const { importFiles, bodies } = server(first, second);
    const outcome = await importWithDuplicateConfirm(["/in/new.txt", "/in/dup.txt"], hints, {
      importFiles,
      confirm: () => true,
    });
    expect(bodies[1]).toEqual({
      paths: ["/in/dup.txt"],
      context_hint: "case files",
      folder_hint: "",
      allow_duplicate: true,
    });
    expect(outcome.result).toEqual({
      jobs: [
        { path: "/in/new.txt", job_id: "job-1" },
        { path: "/in/dup.txt", job_id: "job-2" },
      ],
      errors: [{ path: "/in/bad.bin", error: "Unreadable.", duplicate: false }],
    });
  });

  it("keeps the first reply's jobs when the second request fails, naming the duplicates it carried", async () => {
    const refusal = new ApiError(503, "busy");
    const { importFiles } = server(first, refusal);
    const outcome = await importWithDuplicateConfirm(["/in/new.txt", "/in/dup.txt"], hints, {
      importFiles,
      confirm: () => true,
    });
    expect(outcome.result.jobs).toEqual(first.jobs);
    expect(outcome.result.errors.map((e) => e.path)).toEqual(["/in/bad.bin"]);
    expect(outcome.retryFailure).toEqual({ failure: refusal, paths: ["/in/dup.txt"] });
  });

  it("fails when the first request fails", async () => {
    const { importFiles } = server(new ApiError(500, "boom"));
    await expect(importWithDuplicateConfirm(["/x"], hints, { importFiles, confirm: () => true })).rejects.toThrow(
      "500: boom",
    );
  });

  it("merges without the duplicates' first errors", () => {
    const merged = mergeImportReplies(first, { jobs: [], errors: [duplicate("/in/dup.txt")] }, ["/in/dup.txt"]);
    expect(merged.errors.map((e) => e.path)).toEqual(["/in/bad.bin", "/in/dup.txt"]);
  });
});
