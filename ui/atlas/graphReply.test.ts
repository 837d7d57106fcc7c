import { readGraphReply } from "./graphReply";

describe("readGraphReply", () => {
  it.each([
    ["no reply", null, 0, 0],
    ["a list in place of an object", [], 0, 0],
    ["no lists", {}, 0, 0],
    ["nodes that are no list", { nodes: { path: "/a" }, edges: [] }, 0, 0],
    ["nodes without edges", { nodes: [{ path: "/a", title: "A" }] }, 1, 0],
    ["edges that are no list", { nodes: [{ path: "/a" }], edges: "none" }, 1, 0],
  ])("%s", (_name, reply, nodes, edges) => {
    const graph = readGraphReply(reply);
    expect(graph.nodes).toHaveLength(nodes);
    expect(graph.edges).toHaveLength(edges);
  });

  it("keeps only object nodes and edges with a text source and target", () => {
    const graph = readGraphReply({
      nodes: [{ path: "/a" }, null, "x", { path: "/b" }],
      edges: [
        { source: "/a", target: "/b", weight: 3 },
        { source: "/a" },
        { source: 1, target: "/b" },
        null,
        "edge",
        { source: "/b", target: "/a" },
      ],
    });
    expect(graph.nodes.map((n) => n.path)).toEqual(["/a", "/b"]);
    expect(graph.edges).toEqual([
      { source: "/a", target: "/b" },
      { source: "/b", target: "/a" },
    ]);
  });
});
