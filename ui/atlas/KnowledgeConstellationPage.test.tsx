import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { FrameworkDetail, FrameworkGraph } from "../api";
import * as api from "../api";
import { KnowledgeConstellationPage } from "./KnowledgeConstellationPage";

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  getFrameworkGraph: vi.fn(),
  getFrameworkDetail: vi.fn(),
  copyTextQuietly: vi.fn(async () => {}),
}));

const getFrameworkGraph = vi.mocked(api.getFrameworkGraph);
const getFrameworkDetail = vi.mocked(api.getFrameworkDetail);
const copyTextQuietly = vi.mocked(api.copyTextQuietly);
const flush = () => act(async () => {});

const GRAPH: FrameworkGraph = {
  nodes: [
    { path: "/a", title: "Court filing", domain: "law" },
    { path: "/b", title: "Affidavit", domain: "law" },
    { path: "/c", title: "Budget plan", domain: "finance" },
    { path: "/d", title: "Holiday photo", media_kind: "image" },
  ],
  edges: [
    { source: "/a", target: "/c" },
    { source: "/a", target: "/b" },
    { source: "/a", target: "/missing" },
  ],
};

const node = (container: HTMLElement, path: string) => container.querySelector(`[data-node="${path}"]`)!;
const traceCount = (container: HTMLElement) =>
  container.querySelectorAll("[data-testid=constellation-trace] path").length;

beforeEach(() => {
  vi.clearAllMocks();
  getFrameworkDetail.mockImplementation(
    async (path) =>
      ({
        ...(GRAPH.nodes.find((n) => n.path === path) ?? { title: "Outside the map" }),
        path,
        copy_path: `/library${path}`,
        related_items: [{ path: "/outside", title: "Outside the map", domain: "elsewhere", category: "" }],
      }) as FrameworkDetail,
  );
});

describe("KnowledgeConstellationPage", () => {
  it("counts nodes, kept edges and every domain, and lists the groups in the legend", async () => {
    getFrameworkGraph.mockResolvedValue(GRAPH);
    render(<KnowledgeConstellationPage />);
    expect(screen.getByText("Loading graph...")).toBeInTheDocument();
    await flush();
    expect(screen.getByTestId("tile-nodes")).toHaveTextContent("4nodes");
    expect(screen.getByTestId("tile-edges")).toHaveTextContent("2edges");
    expect(screen.getByTestId("tile-domains")).toHaveTextContent("3domains");
    const legend = screen.getByRole("region", { name: "Domains" });
    expect(
      within(legend)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["law2", "finance1", "image1"]);
  });

  it("shows the load failure with its message", async () => {
    getFrameworkGraph.mockRejectedValue(new Error("500: broken"));
    render(<KnowledgeConstellationPage />);
    await flush();
    expect(screen.getByText("Graph error: 500: broken")).toBeInTheDocument();
  });

  it("traces clicked nodes and related picks, and opens the side pane", async () => {
    getFrameworkGraph.mockResolvedValue(GRAPH);
    const { container } = render(<KnowledgeConstellationPage />);
    await flush();
    fireEvent.click(node(container, "/a"));
    fireEvent.click(node(container, "/c"));
    fireEvent.click(node(container, "/a"));
    await flush();
    // trace [c, a]: one link
    expect(traceCount(container)).toBe(1);
    const pane = screen.getByTestId("artifact-detail-pane");
    expect(pane).toHaveAttribute("data-mode", "side");
    fireEvent.click(within(pane).getByRole("button", { name: /Outside the map/ }));
    await flush();
    expect(within(pane).getByRole("heading", { level: 2 })).toHaveTextContent("Outside the map");
    // the related item is off the map: it stays in the trace without a link
    expect(traceCount(container)).toBe(1);
  });

  it("isolates from the legend; Reset filter empties the trace, a second click keeps it", async () => {
    getFrameworkGraph.mockResolvedValue(GRAPH);
    const { container } = render(<KnowledgeConstellationPage />);
    await flush();
    fireEvent.click(node(container, "/a"));
    fireEvent.click(node(container, "/b"));
    const legend = screen.getByRole("region", { name: "Domains" });
    fireEvent.click(within(legend).getByRole("button", { name: "law2" }));
    expect(within(legend).getByRole("button", { name: "finance1" })).toHaveStyle({ opacity: "0.35" });
    expect(node(container, "/c").querySelectorAll("circle")[1]).toHaveAttribute("fill-opacity", "0.1");
    fireEvent.click(within(legend).getByRole("button", { name: "law2" }));
    expect(traceCount(container)).toBe(1);
    fireEvent.click(within(legend).getByRole("button", { name: "finance1" }));
    fireEvent.click(within(legend).getByRole("button", { name: "Reset filter" }));
    expect(traceCount(container)).toBe(0);
    expect(within(legend).queryByRole("button", { name: "Reset filter" })).toBeNull();
  });

  it("opens the menu on a right click, copies the path and isolates the node's domain", async () => {
    getFrameworkGraph.mockResolvedValue(GRAPH);
    const { container } = render(<KnowledgeConstellationPage />);
    await flush();
    fireEvent.contextMenu(node(container, "/d"), { clientX: 40, clientY: 50 });
    const menu = screen.getByRole("menu", { name: "Artifact actions" });
    expect(menu).toHaveStyle({ left: "40px", top: "50px" });
    fireEvent.click(within(menu).getByRole("menuitem", { name: "Copy VELM0.RA path" }));
    expect(copyTextQuietly).toHaveBeenCalledWith("/d");
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.contextMenu(node(container, "/d"), { clientX: 40, clientY: 50 });
    fireEvent.click(screen.getByRole("menuitem", { name: "Isolate this domain" }));
    const legend = screen.getByRole("region", { name: "Domains" });
    expect(within(legend).getByRole("button", { name: "law2" })).toHaveStyle({ opacity: "0.35" });
    expect(within(legend).getByRole("button", { name: "image1" })).toHaveStyle({ opacity: "1" });
  });
});
