import { useEffect, useState } from "react";
import { DEFAULT_PERFORMANCE, getFrameworkGraph, getSettings, messageOf, type PerformanceSettings } from "../api";
import { readGraphReply, type MapGraph } from "./graphReply";

export interface AtlasData {
  graph: MapGraph | null;
  performance: PerformanceSettings;
  loading: boolean;
  error: string | null;
}

/** The graph and the settings, read at once when the page mounts; either failure hides the graph. */
export function useAtlasData(): AtlasData {
  const [data, setData] = useState<AtlasData>({
    graph: null,
    performance: DEFAULT_PERFORMANCE,
    loading: true,
    error: null,
  });
  useEffect(() => {
    let live = true;
    Promise.all([getFrameworkGraph(), getSettings()]).then(
      ([graph, settings]) => {
        if (live)
          setData({
            graph: readGraphReply(graph),
            performance: settings.performance ?? DEFAULT_PERFORMANCE,
            loading: false,
            error: null,
          });
      },
      (failure: unknown) => {
        if (live)
          setData((previous) => ({
            ...previous,
            graph: null,
            loading: false,
            error: messageOf(failure),
          }));
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return data;
}
