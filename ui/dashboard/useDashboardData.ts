import { useCallback, useMemo } from "react";
import { getStatus, listFrameworks, useResource, type FrameworkRecord, type ServerStatus } from "../api";
import {
  ageBuckets,
  countEntries,
  domainKey,
  formKey,
  recentlyIndexed,
  salientItems,
  significanceCounts,
  significanceKey,
  topCounts,
  topMedia,
} from "./dashboardFigures";

const NO_ITEMS: readonly FrameworkRecord[] = [];

const loadStatus = () => getStatus();
const loadRecent = () => listFrameworks({ limit: 30 });
const loadLedger = () => listFrameworks({ limit: 1000 });

function indexedCount(status: ServerStatus | null): number {
  const indexed = status?.indexed;
  return typeof indexed === "number" && Number.isFinite(indexed) ? indexed : 0;
}

/**
 * The Dashboard's three reads, started together at mount, and every value derived from them,
 * each recomputed only when its own source changes.
 */
export function useDashboardData() {
  const status = useResource(loadStatus);
  const recent = useResource(loadRecent);
  const ledger = useResource(loadLedger);

  const recentItems = recent.data?.items ?? NO_ITEMS;
  const ledgerItems = ledger.data?.items ?? NO_ITEMS;
  const statusRecord = status.data;

  const categoryRows = useMemo(() => countEntries(statusRecord?.by_category), [statusRecord]);
  const mediaRows = useMemo(() => countEntries(statusRecord?.by_media_kind), [statusRecord]);
  const media = useMemo(() => topMedia(statusRecord?.by_media_kind), [statusRecord]);
  const recentlyIndexedItems = useMemo(() => recentlyIndexed(recentItems), [recentItems]);
  const domainCounts = useMemo(() => topCounts(ledgerItems, domainKey), [ledgerItems]);
  const formCounts = useMemo(() => topCounts(ledgerItems, formKey), [ledgerItems]);
  const stateCounts = useMemo(() => topCounts(ledgerItems, significanceKey), [ledgerItems]);
  // The reference time is taken when the ledger arrives, not as time passes.
  const buckets = useMemo(() => ageBuckets(ledgerItems, Date.now()), [ledgerItems]);
  const meaningSignal = useMemo(() => significanceCounts(stateCounts), [stateCounts]);
  const salient = useMemo(() => salientItems(ledgerItems), [ledgerItems]);

  const { refetch: reloadStatus } = status;
  const { refetch: reloadRecent } = recent;
  const { refetch: reloadLedger } = ledger;
  const reloadAll = useCallback(
    () => Promise.all([reloadStatus(), reloadRecent(), reloadLedger()]).then(() => undefined),
    [reloadStatus, reloadRecent, reloadLedger],
  );

  return {
    status: statusRecord,
    statusLoading: status.loading,
    statusError: status.error,
    reloadStatus,
    reloadAll,
    indexed: indexedCount(statusRecord),
    ledgerItems,
    categoryRows,
    mediaRows,
    topMedia: media,
    recentlyIndexed: recentlyIndexedItems,
    domainCounts,
    formCounts,
    significanceCounts: stateCounts,
    ageBuckets: buckets,
    meaningSignal,
    salientItems: salient,
  };
}

export type DashboardData = ReturnType<typeof useDashboardData>;
