// The Atlas's six viewing modes, in the order of the mode bar, with their edge budgets.

export type AtlasMode = "field" | "domain" | "artifact" | "lineage" | "echo" | "meaning";

export interface AtlasModeEntry {
  value: AtlasMode;
  label: string;
  description: string;
  edgeBudget: number;
}

export const ATLAS_MODES: readonly AtlasModeEntry[] = [
  { value: "field", label: "Field", description: "Ambient semantic weather", edgeBudget: 110 },
  { value: "domain", label: "Domain", description: "Cluster and isolate domains", edgeBudget: 160 },
  { value: "artifact", label: "Artifact", description: "Inspect individual records", edgeBudget: 80 },
  { value: "lineage", label: "Lineage", description: "Show inheritance strings", edgeBudget: 480 },
  { value: "echo", label: "Echo", description: "Surface recurrence paths", edgeBudget: 260 },
  {
    value: "meaning",
    label: "Meaning",
    description: "Show significance, role, and relevance weight",
    edgeBudget: 180,
  },
];

export const ISOLATED_EDGE_BUDGET = 560;

export function atlasEdgeBudget(mode: AtlasMode, isolatedDomain: string | null): number {
  if (isolatedDomain !== null) return ISOLATED_EDGE_BUDGET;
  return ATLAS_MODES.find((entry) => entry.value === mode)?.edgeBudget ?? 110;
}
