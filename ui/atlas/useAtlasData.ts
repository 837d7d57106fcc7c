import { DEFAULT_PERFORMANCE, getFrameworkGraph, getSettings, useResource, type PerformanceSettings } from "../api";
import { readGraphReply, type MapGraph } from "./graphReply";

export interface AtlasData {
  graph: MapGraph | null;
  performance: PerformanceSettings;
  loading: boolean;
  error: string | null;
}

const loadAtlasData = () =>
  Promise.all([getFrameworkGraph(), getSettings()]).then(([graph, settings]) => ({
    graph: readGraphReply(graph),
    performance: settings.performance ?? DEFAULT_PERFORMANCE,
  }));

/** The graph and the settings, read at once when the page mounts; either failure hides the graph. */
export function useAtlasData(): AtlasData {
  const { data, loading, error } = useResource(loadAtlasData);
  return { graph: data?.graph ?? null, performance: data?.performance ?? DEFAULT_PERFORMANCE, loading, error };
}
