import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { FrameworkDetail, FrameworkRecord } from "../api";
import * as api from "../api";
import { ArtifactDetailPane, formatMeaningLabel } from "./ArtifactDetailPane";

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  getFrameworkDetail: vi.fn(),
  openPathQuietly: vi.fn(async () => {}),
  revealPathQuietly: vi.fn(async () => {}),
  copyTextQuietly: vi.fn(async () => {}),
}));

const getFrameworkDetail = vi.mocked(api.getFrameworkDetail);
const openPathQuietly = vi.mocked(api.openPathQuietly);
const copyTextQuietly = vi.mocked(api.copyTextQuietly);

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

const A: FrameworkRecord = { path: "/lib/a.txt", title: "Harbour notes", category: "documents", domain: "maritime" };
const B: FrameworkRecord = { path: "/lib/b.txt", title: "Tax return", category: "documents", domain: "finance" };

function detailOf(item: FrameworkRecord, extra: Partial<FrameworkDetail> = {}): FrameworkDetail {
  return {
    ...item,
    copy_path: `/library${item.path}`,
    source_provenance: {
      original_path: `/home/me${item.path}`,
      ingest_mode: "copy",
      imported_at: "2026-05-01T10:00:00Z",
      original_preserved: true,
      original_sha256: "ab".repeat(32),
      transformation_lineage: [{ stage: "copied", detail: "into the library" }],
    },
    related_items: [{ path: `${item.path}.rel`, title: `Related to ${item.title}`, domain: "", category: "media" }],
    ...extra,
  };
}

const pane = () => screen.getByTestId("artifact-detail-pane");
const section = (name: string) => within(pane()).getByRole("region", { name });

beforeEach(() => {
  vi.clearAllMocks();
});

describe("formatMeaningLabel", () => {
  it.each([
    ["working_material", "working material"],
    ["five_minutes", "five minutes"],
    ["", "unknown"],
    [undefined, "unknown"],
    [null, "unknown"],
  ])("%j reads %j", (value, label) => {
    expect(formatMeaningLabel(value)).toBe(label);
  });
});

describe("ArtifactDetailPane lookups", () => {
  it("draws nothing and asks nothing without an item", () => {
    const { container } = render(<ArtifactDetailPane framework={null} onClose={() => {}} />);
    expect(container).toBeEmptyDOMElement();
    expect(getFrameworkDetail).not.toHaveBeenCalled();
  });

  it("never shows A's detail for B, even when A's reply comes last", async () => {
    const a = deferred<FrameworkDetail>();
    const b = deferred<FrameworkDetail>();
    getFrameworkDetail.mockImplementation((path) => (path === A.path ? a.promise : b.promise));
    const { rerender } = render(<ArtifactDetailPane framework={A} onClose={() => {}} />);
    rerender(<ArtifactDetailPane framework={B} onClose={() => {}} />);
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Tax return");
    b.resolve(detailOf(B));
    await flush();
    a.resolve(detailOf(A, { title: "A's late title" }));
    await flush();
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Tax return");
    expect(section("Working copy")).toHaveTextContent("/library/lib/b.txt");
    expect(screen.queryByText(/A's late title|Harbour notes|Related to Harbour/)).toBeNull();
    expect(screen.getByText("Related to Tax return")).toBeInTheDocument();
    expect(screen.queryByText("Loading provenance...")).toBeNull();
    expect(getFrameworkDetail.mock.calls).toEqual([[A.path], [B.path]]);
  });

  it("drops a late failure for an earlier item", async () => {
    const a = deferred<FrameworkDetail>();
    getFrameworkDetail.mockImplementation((path) => (path === A.path ? a.promise : Promise.resolve(detailOf(B))));
    const { rerender } = render(<ArtifactDetailPane framework={A} onClose={() => {}} />);
    rerender(<ArtifactDetailPane framework={B} onClose={() => {}} />);
    await flush();
    a.reject(new Error("500: boom"));
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(section("Working copy")).toHaveTextContent("/library/lib/b.txt");
  });

  it("looks up once per record passed in: the same record again asks nothing, a fresh one asks again", async () => {
    getFrameworkDetail.mockResolvedValue(detailOf(A));
    const { rerender } = render(<ArtifactDetailPane framework={A} onClose={() => {}} />);
    await flush();
    rerender(<ArtifactDetailPane framework={A} onClose={() => {}} tracedPath="/x" />);
    await flush();
    expect(getFrameworkDetail).toHaveBeenCalledTimes(1);
    rerender(<ArtifactDetailPane framework={{ ...A }} onClose={() => {}} />);
    await flush();
    expect(getFrameworkDetail).toHaveBeenCalledTimes(2);
  });

  it("shows a failed lookup and keeps the passed record usable", async () => {
    getFrameworkDetail.mockRejectedValue(new Error("404: The archive holds no item at that path."));
    const onClose = vi.fn();
    render(<ArtifactDetailPane framework={A} onClose={onClose} />);
    await flush();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Detail lookup failed: 404: The archive holds no item at that path.",
    );
    expect(section("Domain")).toHaveTextContent("maritime");
    for (const name of ["Open copy", "Reveal copy", "Open source", "Reveal source"]) {
      expect(screen.getByRole("button", { name })).toBeDisabled();
    }
    expect(screen.queryByRole("region", { name: "Provenance" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Close detail" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("ArtifactDetailPane content", () => {
  it("shows a path-only record while loading: empty title, empty badge, the path as working copy", () => {
    getFrameworkDetail.mockReturnValue(new Promise(() => {}));
    render(<ArtifactDetailPane framework={{ path: "/lib/only.txt" }} onClose={() => {}} />);
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent(/^$/);
    expect(pane().querySelector(".badge")).toHaveTextContent(/^$/);
    expect(screen.getByText("Loading provenance...")).toBeInTheDocument();
    expect(section("Working copy")).toHaveTextContent("/lib/only.txt");
    fireEvent.click(within(section("Working copy")).getByTitle("Copy path"));
    expect(copyTextQuietly).toHaveBeenCalledWith("");
  });

  it("shows provenance, lineage and the copy paths from the detail", async () => {
    getFrameworkDetail.mockResolvedValue(
      detailOf(A, {
        source_provenance: {
          original_path: "/home/me/a.txt",
          original_preserved: false,
          payload_sha256: "cd".repeat(32),
          transformation_lineage: [{ stage: "read" }, { detail: "" }, { stage: "", detail: "" }],
        },
      }),
    );
    render(<ArtifactDetailPane framework={A} onClose={() => {}} />);
    await flush();
    const provenance = section("Provenance");
    expect(provenance).toHaveTextContent("Import modeunknown");
    expect(provenance).toHaveTextContent("Imported-");
    expect(provenance).toHaveTextContent("Original preservednot recorded");
    expect(provenance).toHaveTextContent(`SHA-256${"cd".repeat(32)}`);
    const steps = within(section("Lineage")).getAllByRole("listitem");
    expect(steps.map((s) => s.textContent)).toEqual([
      "READNo detail recorded.",
      "STAGE 2No detail recorded.",
      "STAGE 3No detail recorded.",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Open copy" }));
    expect(openPathQuietly).toHaveBeenCalledWith("/library/lib/a.txt");
    fireEvent.click(within(section("Original source")).getByTitle("Copy path"));
    expect(copyTextQuietly).toHaveBeenCalledWith("/home/me/a.txt");
  });

  it("leaves the copy buttons off without copy_path, and shows no provenance without one", async () => {
    getFrameworkDetail.mockResolvedValue({ ...A, copy_path: "", source_provenance: null });
    render(<ArtifactDetailPane framework={A} onClose={() => {}} />);
    await flush();
    expect(screen.getByRole("button", { name: "Open copy" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Open source" })).toBeDisabled();
    expect(section("Working copy")).toHaveTextContent("/lib/a.txt");
    expect(section("Original source")).toHaveTextContent("No original path recorded for this artifact.");
    expect(screen.queryByRole("region", { name: "Lineage" })).toBeNull();
  });

  it.each([
    [{ significance_score: 0 }, "Score", "not set"],
    [{ significance_score: 0.456 }, "Score", "0.46"],
    [{ significance_score: 0.7 }, "Score", "0.70"],
    [{ meaning: { emotional_intensity: 7 } }, "Intensity", "7/10"],
    [{}, "Intensity", "0/10"],
    [{ meaning: { emotional_intensity: "7" } }, "Intensity", "0/10"],
    [{ significance_state: "durable", meaning: { significance_state: "" } }, "Significance", "Durable"],
    [{ meaning: { functional_role: "working_material" } }, "Role", "Working Material"],
    [{}, "Emotional valence", "Unknown"],
  ])("meaning of %j: %s reads %s", async (fields, label, value) => {
    getFrameworkDetail.mockReturnValue(new Promise(() => {}));
    render(<ArtifactDetailPane framework={{ ...A, ...fields } as FrameworkRecord} onClose={() => {}} />);
    const fact = within(section("Meaning")).getByText(label).closest("div")!;
    expect(fact).toHaveTextContent(`${label}${value}`);
  });

  it("lets an empty top-level entity list win, and shows at most 8 entities and 28 chips", () => {
    getFrameworkDetail.mockReturnValue(new Promise(() => {}));
    const entities = Array.from({ length: 12 }, (_, i) => ({ entity_id: `e${i}`, name: `Entity ${i}` }));
    const { rerender } = render(
      <ArtifactDetailPane
        framework={{ ...A, linked_entities: [], meaning: { linked_entities: entities } }}
        onClose={() => {}}
      />,
    );
    expect(screen.queryByText("Linked entities")).toBeNull();
    const words = (n: number, prefix: string) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);
    rerender(
      <ArtifactDetailPane
        framework={{
          ...A,
          meaning: { linked_entities: entities },
          contexts: words(10, "c"),
          tags: words(10, "t"),
          key_concepts: words(10, "k"),
        }}
        onClose={() => {}}
      />,
    );
    expect(screen.getByText("Entity 7")).toBeInTheDocument();
    expect(screen.queryByText("Entity 8")).toBeNull();
    const chips = within(section("Tags and concepts")).getAllByRole("listitem");
    expect(chips).toHaveLength(28);
    expect(chips[0]).toHaveTextContent("c0");
    expect(chips[27]).toHaveTextContent("k7");
  });

  it("lists 8 of 10 related items, highlights the traced one and hands a click back", async () => {
    const related = Array.from({ length: 10 }, (_, i) => ({
      path: `/r/${i}`,
      title: `R${i}`,
      domain: "d",
      category: "c",
    }));
    getFrameworkDetail.mockResolvedValue(detailOf(A, { related_items: related }));
    const onSelectRelated = vi.fn();
    render(<ArtifactDetailPane framework={A} onClose={() => {}} onSelectRelated={onSelectRelated} tracedPath="/r/1" />);
    await flush();
    const buttons = within(section("Related items")).getAllByRole("button");
    expect(buttons).toHaveLength(8);
    expect(buttons.filter((b) => b.dataset.traced === "true")).toEqual([buttons[1]]);
    expect(buttons[0]).toHaveTextContent("Trace relation");
    fireEvent.click(buttons[2]);
    expect(onSelectRelated).toHaveBeenCalledWith(related[2]);
  });

  it("reads Related artifact without a handler", async () => {
    getFrameworkDetail.mockResolvedValue(detailOf(A));
    render(<ArtifactDetailPane framework={A} onClose={() => {}} />);
    await flush();
    const [entry] = within(section("Related items")).getAllByRole("button");
    expect(entry).toHaveTextContent("Related artifact");
    expect(entry).toHaveTextContent("media");
    fireEvent.click(entry);
  });

  it("marks both placements as map panels, the floating one positioned over the map", () => {
    getFrameworkDetail.mockReturnValue(new Promise(() => {}));
    const { rerender } = render(<ArtifactDetailPane framework={A} onClose={() => {}} mode="floating" />);
    expect(pane()).toHaveAttribute("data-map-panel");
    expect(pane().style.position).toBe("absolute");
    rerender(<ArtifactDetailPane framework={A} onClose={() => {}} />);
    expect(pane().style.width).toBe("26rem");
    expect(pane().style.position).toBe("");
  });
});
