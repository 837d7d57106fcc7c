import { useCallback } from "react";
import { useNavigate } from "react-router";
import { reviewOntology, scanDuplicates, type FrameworkRecord } from "../api";
import { useSecurity } from "../frame";
import { resultStripText, reviewMessage, scanMessage } from "./dashboardFigures";
import {
  DashboardHeader,
  DistributionRow,
  EmptyState,
  MetricRow,
  RecentlyIndexed,
  ResultStrip,
  SecurityNotice,
  SignalRow,
  Tiles,
} from "./DashboardSections";
import { useDashboardData } from "./useDashboardData";
import { useMessageAction } from "./useMessageAction";

/** The start page: the archive's figures, its distributions, salient and recent items, two maintenance actions. */
export function DashboardPage() {
  const navigate = useNavigate();
  const data = useDashboardData();
  const security = useSecurity();
  const review = useMessageAction();
  const scan = useMessageAction();
  const { reloadAll } = data;
  const { start: startReview } = review;
  const { start: startScan } = scan;

  const runDashboardReview = useCallback(
    () =>
      startReview(async ({ show, active }) => {
        show(reviewMessage(await reviewOntology("dashboard")));
        if (active()) await reloadAll();
      }),
    [startReview, reloadAll],
  );
  const runDuplicateScan = useCallback(
    () =>
      startScan(async ({ show }) => {
        show(scanMessage(await scanDuplicates()));
      }),
    [startScan],
  );

  const openItem = useCallback(
    (item: FrameworkRecord) => navigate(`/explorer?path=${encodeURIComponent(item.path)}`),
    [navigate],
  );
  const openArchivist = useCallback(() => navigate("/archivist"), [navigate]);

  const strip = resultStripText(review.message, scan.message);
  const statusShown = data.status !== null && data.statusError === null;
  const ledgerRows = statusShown && data.indexed > 0 && data.ledgerItems.length > 0;
  const emptyArchive = !data.statusLoading && data.statusError === null && data.indexed === 0;

  return (
    <div className="h-full overflow-y-auto" data-testid="dashboard-page">
      <div className="mx-auto flex max-w-6xl flex-col gap-8 p-8">
        <DashboardHeader
          data={data}
          reviewBusy={review.busy}
          scanBusy={scan.busy}
          onReview={() => void runDashboardReview()}
          onScan={() => void runDuplicateScan()}
        />
        {strip !== "" ? <ResultStrip text={strip} /> : null}
        {security.status?.enabled === true ? null : <SecurityNotice onEnable={() => navigate("/settings")} />}
        <Tiles data={data} onOpenArchivist={openArchivist} />
        {statusShown && data.indexed > 0 ? (
          <DistributionRow categoryRows={data.categoryRows} mediaRows={data.mediaRows} indexed={data.indexed} />
        ) : null}
        {ledgerRows ? <SignalRow data={data} onOpen={openItem} /> : null}
        {ledgerRows ? <MetricRow data={data} /> : null}
        {data.recentlyIndexed.length > 0 ? <RecentlyIndexed items={data.recentlyIndexed} onOpen={openItem} /> : null}
        {emptyArchive ? <EmptyState onDrop={() => navigate("/drop")} onOpenArchivist={openArchivist} /> : null}
      </div>
    </div>
  );
}

export default DashboardPage;
