import { act, fireEvent, render, screen } from "@testing-library/react";
import { DEFAULT_PERFORMANCE, normalizeSettings, type FrameworkGraph, type SettingsRecord } from "../api";
import * as api from "../api";
import { SemanticAtlasPage } from "./SemanticAtlasPage";

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  getFrameworkGraph: vi.fn(),
  getSettings: vi.fn(),
  getFrameworkDetail: vi.fn(() => new Promise(() => {})),
}));

const getFrameworkGraph = vi.mocked(api.getFrameworkGraph);
const getSettings = vi.mocked(api.getSettings);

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

const GRAPH: FrameworkGraph = {
  nodes: [
    { path: "/a", title: "Court filing", domain: "law" },
    { path: "/b", title: "Budget plan", domain: "finance" },
    { path: "/c", title: "Poem", domain: "arts" },
  ],
  edges: [{ source: "/a", target: "/b" }],
};

const economy = (): SettingsRecord => {
  const settings = normalizeSettings({});
  return { ...settings, performance: { ...DEFAULT_PERFORMANCE, visual_quality: "economy" } };
};

beforeEach(() => vi.clearAllMocks());

describe("SemanticAtlasPage", () => {
  it("starts both reads at once and shows its loading text until both have answered", async () => {
    const graph = deferred<FrameworkGraph>();
    const settings = deferred<SettingsRecord>();
    getFrameworkGraph.mockReturnValue(graph.promise);
    getSettings.mockReturnValue(settings.promise);
    render(<SemanticAtlasPage />);
    expect(getFrameworkGraph).toHaveBeenCalledTimes(1);
    expect(getSettings).toHaveBeenCalledTimes(1);
    graph.resolve(GRAPH);
    await flush();
    expect(screen.getByText("Loading semantic atlas...")).toBeInTheDocument();
    settings.resolve(economy());
    await flush();
    expect(screen.getByRole("heading", { level: 1, name: "Semantic Atlas" })).toBeInTheDocument();
  });

  it("shows a failed settings read in place of the atlas, even with the graph read", async () => {
    getFrameworkGraph.mockResolvedValue(GRAPH);
    getSettings.mockRejectedValue(new Error("500: settings unreadable"));
    render(<SemanticAtlasPage />);
    await flush();
    expect(screen.getByText("500: settings unreadable")).toBeInTheDocument();
    expect(screen.queryByTestId("atlas-page")).toBeNull();
  });

  it.each([
    ["a reply without lists", {}],
    ["a node list that is no list", { nodes: "none", edges: [] }],
  ])("shows the empty text for %s", async (_name, reply) => {
    getFrameworkGraph.mockResolvedValue(reply as FrameworkGraph);
    getSettings.mockResolvedValue(economy());
    render(<SemanticAtlasPage />);
    await flush();
    expect(screen.getByText("The Semantic Atlas has no indexed artifacts to render yet.")).toBeInTheDocument();
  });

  it("draws every item in the overlay at economy quality, selects one and opens its pane", async () => {
    getFrameworkGraph.mockResolvedValue(GRAPH);
    getSettings.mockResolvedValue(economy());
    const { container } = render(<SemanticAtlasPage />);
    await flush();
    expect(screen.queryByTestId("atlas-canvas")).toBeNull();
    const marks = container.querySelectorAll("[data-item]");
    expect(marks).toHaveLength(3);
    fireEvent.click(container.querySelector('[data-item="/b"]')!);
    expect(screen.getByTestId("artifact-detail-pane")).toHaveTextContent("Budget plan");
    expect(screen.getByTestId("artifact-detail-pane")).toHaveAttribute("data-mode", "floating");
    expect(screen.getByRole("region", { name: "Semantic domains" })).toHaveStyle({ opacity: "0" });
  });

  it("collapses the legend to its one line and resets the field", async () => {
    getFrameworkGraph.mockResolvedValue(GRAPH);
    getSettings.mockResolvedValue(economy());
    const { container } = render(<SemanticAtlasPage />);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Collapse" }));
    expect(screen.getByText("3 domains available.")).toBeInTheDocument();
    fireEvent.click(container.querySelector('[data-cluster="law"] circle')!);
    expect(screen.getByText("Isolating law.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Meaning" }));
    expect(screen.getByText(/^Meaning mode sizes artifacts/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Reset field" }));
    expect(screen.getByRole("button", { name: "Meaning" })).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(screen.getByRole("button", { name: "Field" }));
    expect(screen.getByText("3 domains available.")).toBeInTheDocument();
  });
});
