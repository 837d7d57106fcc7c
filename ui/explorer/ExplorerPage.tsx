import { useMemo, type MouseEvent } from "react";
import type { FrameworkRecord } from "../api";
import { FrameworkCard, RestoredSnapshotBanner } from "../frame";
import { DimensionsRail } from "./DimensionsRail";
import { categoryCounts, categoryList, contextCounts, effectiveCategories, offeredContexts } from "./dimensions";
import { ItemMenu } from "./ItemMenu";
import { ItemView } from "./ItemView";
import { MeaningDashboard } from "./MeaningDashboard";
import { orderArtifacts, stackOrder, timelineOrder } from "./ranking";
import { useExplorer } from "./useExplorer";

/** Review, weigh and correct the archive item by item. */
export function ExplorerPage() {
  const explorer = useExplorer();
  const { activeFilter, ledger, settings, filtered, selected, openMenu } = explorer;

  // Orders and counts are memoised on their inputs, so typing in a draft re-ranks nothing.
  const listItems = filtered.data?.items;
  const orderedList = useMemo(
    () => (listItems ? orderArtifacts(listItems, activeFilter.kind !== "all") : []),
    [listItems, activeFilter.kind],
  );
  const stack = useMemo(() => stackOrder(ledger), [ledger]);
  const timeline = useMemo(() => timelineOrder(ledger), [ledger]);
  const railCategories = useMemo(() => categoryList(settings, ledger), [settings, ledger]);
  const counts = useMemo(() => categoryCounts(ledger), [ledger]);
  const contexts = useMemo(() => offeredContexts(settings), [settings]);
  const knownContextCounts = useMemo(() => contextCounts(ledger, contexts), [ledger, contexts]);
  const choiceCategories = useMemo(() => effectiveCategories(settings), [settings]);

  const menuAt = (item: FrameworkRecord, event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    openMenu(item, event.clientX, event.clientY);
  };

  return (
    <div
      data-testid="explorer-page"
      className="flex h-full min-h-0 overflow-hidden"
      onClick={explorer.closeMenu}
      onContextMenu={(event) => event.preventDefault()}
    >
      <DimensionsRail
        railRef={explorer.railRef}
        collapsed={explorer.dimensionsCollapsed}
        onCollapsedChange={explorer.setDimensionsCollapsed}
        filter={activeFilter}
        onChooseFilter={explorer.chooseFilter}
        categories={railCategories}
        categoryCounts={counts}
        contexts={contexts}
        contextCounts={knownContextCounts}
        reviewBusy={explorer.reviewBusy}
        onRefresh={() => void explorer.refreshClassification()}
        railNote={explorer.railNote}
        addOpen={explorer.addOpen}
        onAddOpenChange={explorer.setAddOpen}
        addKind={explorer.addKind}
        onAddKindChange={explorer.setAddKind}
        addName={explorer.addName}
        onAddNameChange={explorer.setAddName}
        addMessage={explorer.addMessage}
        onAdd={() => void explorer.addDimension()}
      />

      <section
        aria-label="Items"
        className="flex h-full w-80 shrink-0 flex-col overflow-y-auto border-r border-zinc-800 p-3"
      >
        {filtered.loading ? (
          <div className="flex flex-1 items-center justify-center text-sm text-zinc-500">Loading...</div>
        ) : orderedList.length === 0 ? (
          <div className="flex flex-1 items-center justify-center text-sm text-zinc-500">Nothing here yet.</div>
        ) : (
          <div className="space-y-2" data-testid="explorer-item-list">
            {orderedList.map((item) => (
              <FrameworkCard
                key={item.path}
                framework={item}
                selected={selected?.path === item.path}
                onClick={() => explorer.selectItem(item)}
                onContextMenu={(event) => menuAt(item, event)}
              />
            ))}
          </div>
        )}
      </section>

      <div ref={explorer.detailRef} data-testid="explorer-detail" className="h-full min-w-0 flex-1 overflow-y-auto p-6">
        <RestoredSnapshotBanner
          meta={explorer.restoredMeta}
          onRefresh={explorer.refreshFromBanner}
          onClear={explorer.clearFromBanner}
        />
        {selected ? (
          <ItemView
            item={selected}
            detail={explorer.detail}
            previewUrl={explorer.previewUrl}
            connections={explorer.connections}
            onSelect={explorer.selectItem}
            corrections={{
              categories: choiceCategories,
              metadataDraft: explorer.metadataDraft,
              onMetadataDraftChange: explorer.setMetadataDraft,
              meaningDraft: explorer.meaningDraft,
              onMeaningDraftChange: explorer.setMeaningDraft,
              entityDraft: explorer.entityDraft,
              onEntityDraftChange: explorer.setEntityDraft,
              sectionOpen: explorer.sectionOpen,
              onToggleSection: explorer.toggleSection,
              editMessage: explorer.editMessage,
              entityCount: explorer.entities.length,
              onSave: () => void explorer.save(),
              onCreateAndLink: () => void explorer.createAndLink(),
            }}
          />
        ) : (
          <MeaningDashboard stack={stack} timeline={timeline} onSelect={explorer.selectItem} onMenu={menuAt} />
        )}
      </div>

      {explorer.menu ? (
        <ItemMenu menu={explorer.menu} onViewDetails={explorer.selectItem} onClose={explorer.closeMenu} />
      ) : null}
    </div>
  );
}

export default ExplorerPage;
