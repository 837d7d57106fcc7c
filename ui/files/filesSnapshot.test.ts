import { buildFilesSnapshot, restoreFilesSnapshot } from "./filesSnapshot";

const item = (n: number) => ({ path: `/in/${n}.txt`, name: `${n}.txt`, jobId: `job-${n}`, job: { status: "done" } });

describe("buildFilesSnapshot", () => {
  it("keeps the first 20 queue items and leaves out an absent selected path", () => {
    const payload = buildFilesSnapshot({
      currentPath: "/in",
      pathInput: "/in",
      scan: true,
      contextHint: "",
      folderHint: "",
      queue: Array.from({ length: 25 }, (_, n) => item(n)),
      intakeOpen: false,
      selectedPaths: new Set(["/in/1.txt"]),
      selectedPath: null,
      viewMode: "cards",
      sortKey: "name",
      sortDirection: "asc",
      groupMode: "mixed",
      pinnedPlaces: [],
      scrollTop: 120,
    });
    expect(payload.queue).toHaveLength(20);
    expect(payload.selectedPaths).toEqual(["/in/1.txt"]);
    expect("selectedPath" in payload).toBe(false);
  });
});

describe("restoreFilesSnapshot", () => {
  it.each([null, "text", 42, ["a"]])("a payload %o is no snapshot", (payload) => {
    expect(restoreFilesSnapshot(payload)).toBeNull();
  });

  it("gives every wrongly typed member its default", () => {
    const restored = restoreFilesSnapshot({
      currentPath: 7,
      pathInput: ["x"],
      scan: "yes",
      contextHint: null,
      queue: "none",
      intakeOpen: 1,
      selectedPaths: "a",
      selectedPath: 3,
      viewMode: "Grid",
      sortKey: "Size",
      sortDirection: "up",
      groupMode: "Mixed",
      pinnedPlaces: { a: 1 },
      scrollTop: "12",
    });
    expect(restored).toEqual({
      currentPath: "",
      pathInput: "",
      scan: false,
      contextHint: "",
      folderHint: "",
      queue: [],
      intakeOpen: false,
      selectedPaths: [],
      selectedPath: null,
      viewMode: "table",
      sortKey: "size",
      sortDirection: "desc",
      groupMode: "kind",
      pinnedPlaces: [],
      scrollTop: 0,
    });
  });

  it("keeps valid members, falls back to the current path for an empty field, and checks queue items", () => {
    const restored = restoreFilesSnapshot({
      currentPath: "/in",
      pathInput: "",
      scan: true,
      queue: [
        { path: "/in/a.txt", name: "a.txt", jobId: "job-a", job: { status: "running", progress: "Classifying..." } },
        { path: "/in/b.txt", name: 5 },
        "junk",
        { path: "/in/c.txt", name: "c.txt", jobId: 9, job: { progress: "no status" } },
        ...Array.from({ length: 30 }, (_, n) => item(n)),
      ],
      selectedPaths: ["/in/a.txt", 4],
      selectedPath: "/in/a.txt",
      viewMode: "compact",
      pinnedPlaces: ["/srv", null],
      scrollTop: 340,
    });
    expect(restored?.pathInput).toBe("/in");
    expect(restored?.scan).toBe(true);
    expect(restored?.queue).toHaveLength(20);
    expect(restored?.queue[0]).toEqual({
      path: "/in/a.txt",
      name: "a.txt",
      jobId: "job-a",
      job: { status: "running", progress: "Classifying..." },
    });
    expect(restored?.queue[1]).toEqual({ path: "/in/c.txt", name: "c.txt", jobId: null, job: null });
    expect(restored?.selectedPaths).toEqual(["/in/a.txt"]);
    expect(restored?.selectedPath).toBe("/in/a.txt");
    expect(restored?.viewMode).toBe("compact");
    expect(restored?.pinnedPlaces).toEqual(["/srv"]);
    expect(restored?.scrollTop).toBe(340);
  });
});
