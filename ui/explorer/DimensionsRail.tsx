import { Loader2, PanelLeftClose, PanelLeftOpen, Plus, RefreshCw, X } from "lucide-react";
import type { RefObject } from "react";
import {
  categoryFilter,
  collapsedRailLabel,
  contextChipText,
  isCategoryHighlighted,
  type DimensionKind,
  type ExplorerFilter,
} from "./dimensions";
import { dimensionLabel } from "./ranking";

export interface DimensionsRailProps {
  railRef: RefObject<HTMLDivElement | null>;
  collapsed: boolean;
  onCollapsedChange: (collapsed: boolean) => void;
  filter: ExplorerFilter;
  onChooseFilter: (filter: ExplorerFilter) => void;
  categories: readonly string[];
  categoryCounts: ReadonlyMap<string, number>;
  contexts: readonly string[];
  contextCounts: ReadonlyMap<string, number>;
  reviewBusy: boolean;
  onRefresh: () => void;
  railNote: string | null;
  addOpen: boolean;
  onAddOpenChange: (open: boolean) => void;
  addKind: DimensionKind;
  onAddKindChange: (kind: DimensionKind) => void;
  addName: string;
  onAddNameChange: (name: string) => void;
  addMessage: string | null;
  onAdd: () => void;
}

const ICON_BUTTON =
  "flex h-7 w-7 items-center justify-center rounded-lg border border-zinc-800 bg-zinc-900 text-zinc-400 transition-colors hover:border-zinc-700 hover:text-zinc-100 disabled:cursor-not-allowed disabled:opacity-60";

function RefreshButton({ busy, onRefresh }: { busy: boolean; onRefresh: () => void }) {
  return (
    <button
      type="button"
      title="Refresh classification"
      aria-label="Refresh classification"
      className={ICON_BUTTON}
      disabled={busy}
      onClick={onRefresh}
    >
      {busy ? <Loader2 aria-hidden className="h-4 w-4 animate-spin" /> : <RefreshCw aria-hidden className="h-4 w-4" />}
    </button>
  );
}

/** The left column: categories and known contexts to filter by, and the add and refresh actions. */
export function DimensionsRail(props: DimensionsRailProps) {
  const { collapsed, filter, addOpen } = props;
  return (
    <aside
      ref={props.railRef}
      aria-label="Dimensions"
      data-testid="dimensions-rail"
      className={`flex h-full shrink-0 flex-col overflow-y-auto border-r border-zinc-800 bg-zinc-950/60 transition-[width] duration-200 ${
        collapsed ? "w-16 items-center px-2 py-4" : "w-56 p-4"
      }`}
    >
      {collapsed ? (
        <div className="flex flex-col items-center gap-2">
          <button
            type="button"
            title="Expand dimensions"
            aria-label="Expand dimensions"
            className={ICON_BUTTON}
            onClick={() => props.onCollapsedChange(false)}
          >
            <PanelLeftOpen aria-hidden className="h-4 w-4" />
          </button>
          <RefreshButton busy={props.reviewBusy} onRefresh={props.onRefresh} />
          <button
            type="button"
            title="Add archive dimension"
            aria-label="Add archive dimension"
            className={ICON_BUTTON}
            onClick={() => {
              // The form lives in the expanded rail, so opening it also expands the rail.
              props.onAddOpenChange(!addOpen);
              if (!addOpen) props.onCollapsedChange(false);
            }}
          >
            <Plus aria-hidden className="h-4 w-4" />
          </button>
          <div className="my-2 h-px w-6 bg-zinc-800" />
          <span
            data-testid="collapsed-rail-label"
            className="text-[10px] font-semibold tracking-[0.3em] text-zinc-400 uppercase [writing-mode:vertical-rl]"
          >
            {collapsedRailLabel(filter)}
          </span>
        </div>
      ) : (
        <>
          <div className="mb-4 flex items-start justify-between gap-2">
            <div className="min-w-0">
              <div className="text-[10px] font-semibold tracking-[0.25em] text-zinc-500 uppercase">Dimensions</div>
              <div className="text-xs leading-snug text-zinc-300">Categories and contexts</div>
            </div>
            <div className="flex shrink-0 gap-1">
              <button
                type="button"
                title="Collapse dimensions"
                aria-label="Collapse dimensions"
                className={ICON_BUTTON}
                onClick={() => props.onCollapsedChange(true)}
              >
                <PanelLeftClose aria-hidden className="h-4 w-4" />
              </button>
              <RefreshButton busy={props.reviewBusy} onRefresh={props.onRefresh} />
              <button
                type="button"
                title="Add archive dimension"
                aria-label="Add archive dimension"
                aria-expanded={addOpen}
                className={ICON_BUTTON}
                onClick={() => props.onAddOpenChange(!addOpen)}
              >
                {addOpen ? <X aria-hidden className="h-4 w-4" /> : <Plus aria-hidden className="h-4 w-4" />}
              </button>
            </div>
          </div>
          {props.railNote ? (
            <p role="status" className="mb-3 text-xs text-cyan-300">
              {props.railNote}
            </p>
          ) : null}
          {addOpen ? <AddDimensionForm {...props} /> : null}
          <nav aria-label="Categories" className="space-y-1">
            {props.categories.map((entry) => {
              const active = isCategoryHighlighted(filter, entry);
              return (
                <button
                  key={entry}
                  type="button"
                  aria-pressed={active}
                  className={`flex w-full items-center justify-between gap-2 rounded-lg px-3 py-2 text-left text-sm capitalize transition-colors ${
                    active ? "bg-cyan-500/15 text-cyan-200" : "text-zinc-300 hover:bg-zinc-800/70 hover:text-zinc-100"
                  }`}
                  onClick={() => props.onChooseFilter(categoryFilter(entry))}
                >
                  <span className="truncate">{dimensionLabel(entry)}</span>
                  {entry !== "all" ? (
                    <span className="shrink-0 text-xs text-zinc-500">({props.categoryCounts.get(entry) ?? 0})</span>
                  ) : null}
                </button>
              );
            })}
          </nav>
          {props.contexts.length > 0 ? (
            <div className="mt-5">
              <div className="mb-2 text-[10px] font-semibold tracking-[0.25em] text-zinc-500 uppercase">
                Known contexts
              </div>
              <div className="flex flex-wrap gap-1.5">
                {props.contexts.map((context) => {
                  const active = filter.kind === "context" && filter.value === context;
                  return (
                    <button
                      key={context}
                      type="button"
                      aria-pressed={active}
                      className={`rounded-full border px-2.5 py-1 text-[11px] transition-colors ${
                        active
                          ? "border-cyan-500/60 bg-cyan-500/15 text-cyan-200"
                          : "border-zinc-700 bg-zinc-900 text-zinc-400 hover:border-zinc-600 hover:text-zinc-200"
                      }`}
                      onClick={() => props.onChooseFilter({ kind: "context", value: context })}
                    >
                      {contextChipText(context, props.contextCounts.get(context) ?? 0)}
                    </button>
                  );
                })}
              </div>
            </div>
          ) : null}
        </>
      )}
    </aside>
  );
}

function AddDimensionForm(props: DimensionsRailProps) {
  return (
    <form
      aria-label="Add archive dimension"
      className="mb-4 space-y-2 rounded-xl border border-zinc-800 bg-zinc-900/70 p-3"
      onSubmit={(event) => {
        event.preventDefault();
        props.onAdd();
      }}
    >
      <label className="block">
        <span className="label">Type</span>
        <select
          className="input"
          value={props.addKind}
          onChange={(event) => props.onAddKindChange(event.target.value as DimensionKind)}
        >
          <option value="category">Category filter</option>
          <option value="context">Known context</option>
        </select>
      </label>
      <label className="block">
        <span className="label">Name</span>
        <input
          className="input"
          placeholder="client-work"
          value={props.addName}
          onChange={(event) => props.onAddNameChange(event.target.value)}
        />
      </label>
      {props.addMessage ? (
        <p role="alert" className="text-xs text-amber-300">
          {props.addMessage}
        </p>
      ) : null}
      <button type="submit" className="btn-primary w-full justify-center">
        Add
      </button>
    </form>
  );
}
