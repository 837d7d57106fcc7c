// The Explorer's reads: the list under the active filter, and, once at mount, the settings, the
// ledger of the first 1000 items and the entities. Each mount read fails quietly.
import { useCallback, useEffect, useState } from "react";
import {
  getSettings,
  listEntities,
  listFrameworks,
  useLatestRun,
  useResource,
  type EntityRecord,
  type FrameworkList,
  type FrameworkRecord,
  type SettingsRecord,
} from "../api";
import type { ExplorerFilter } from "./dimensions";

export const LEDGER_LIMIT = 1000;
export const LIST_LIMIT = 200;

export function useExplorerReads(activeFilter: ExplorerFilter) {
  const { mounted } = useLatestRun();
  const [settings, setSettings] = useState<SettingsRecord | null>(null);
  const [ledger, setLedger] = useState<FrameworkRecord[]>([]);
  const [entities, setEntities] = useState<EntityRecord[]>([]);

  const filtered = useResource<FrameworkList>(
    () =>
      listFrameworks({
        limit: LIST_LIMIT,
        category: activeFilter.kind === "category" ? activeFilter.value : undefined,
        context: activeFilter.kind === "context" ? activeFilter.value : undefined,
      }),
    [activeFilter.kind, activeFilter.value],
  );

  const reloadLedger = useCallback(async (): Promise<FrameworkRecord[]> => {
    const { items } = await listFrameworks({ limit: LEDGER_LIMIT });
    if (mounted()) setLedger(items);
    return items;
  }, [mounted]);

  useEffect(() => {
    getSettings().then(
      (value) => mounted() && setSettings(value),
      () => undefined,
    );
    reloadLedger().catch(() => undefined);
    listEntities().then(
      (value) => mounted() && setEntities(value.entities ?? []),
      () => undefined,
    );
  }, [mounted, reloadLedger]);

  return { filtered, settings, setSettings, ledger, reloadLedger, entities, setEntities };
}

export type ExplorerReads = ReturnType<typeof useExplorerReads>;
