// A generated archive graph for the map benchmarks: items over a dozen domains with meanings,
// tags and concepts, and random edges between them; the same every run.
import type { FrameworkGraph, FrameworkRecord, GraphEdge } from "../ui/api";
import { seededRandom } from "./generatedArchive";

const DOMAINS = ["law", "finance", "technology", "science", "health", "education", "business", "arts", "personal"];
const STATES = ["lifetime", "durable", "temporary", "unknown"];
const CATEGORIES = ["documents", "media", "projects", "reference", "creative", "technical"];

export function generatedGraph(items: number, edgeCount: number): FrameworkGraph {
  const random = seededRandom(11);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const nodes: FrameworkRecord[] = Array.from({ length: items }, (_, i) => ({
    path: `/library/documents/${pick(DOMAINS)}-notes/item-${String(i).padStart(5, "0")}.txt`,
    title: `Generated item ${i}`,
    domain: random() < 0.9 ? pick(DOMAINS) : "",
    category: pick(CATEGORIES),
    storage_context: `context-${i % 40}`,
    significance_state: pick(STATES),
    significance_confidence: random(),
    significance_score: random(),
    tags: Array.from({ length: Math.floor(random() * 6) }, (_, k) => `tag-${k}`),
    key_concepts: Array.from({ length: Math.floor(random() * 4) }, (_, k) => `concept-${k}`),
    meaning: { significance_state: pick(STATES), emotional_intensity: Math.floor(random() * 11) },
  }));
  const edges: GraphEdge[] = Array.from({ length: edgeCount }, () => ({
    source: nodes[Math.floor(random() * items)].path,
    target: nodes[Math.floor(random() * items)].path,
  }));
  return { nodes, edges };
}
