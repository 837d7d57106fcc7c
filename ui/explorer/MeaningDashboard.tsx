import type { MouseEvent } from "react";
import type { FrameworkRecord } from "../api";
import { spaced } from "./corrections";
import { itemAnchorDate, meaningOf, type ScoredItem } from "./ranking";

export interface MeaningDashboardProps {
  stack: readonly ScoredItem[];
  timeline: readonly FrameworkRecord[];
  onSelect: (item: FrameworkRecord) => void;
  onMenu: (item: FrameworkRecord, event: MouseEvent) => void;
}

const filled = (value: unknown): value is string => typeof value === "string" && value !== "";
const chips = (values: unknown[]) => values.filter(filled).slice(0, 3).map(spaced);
const subline = (item: FrameworkRecord) => (filled(item.summary) ? item.summary : (item.file_name ?? ""));

/** The opacity of the stack card at a position; the first is fully opaque. */
export function stackOpacity(position: number): number {
  return Math.max(0.42, 1 - 0.055 * position);
}

function Chips({ values }: { values: string[] }) {
  return values.length > 0 ? (
    <div className="mt-3 flex flex-wrap gap-1">
      {values.map((value, index) => (
        <span
          key={`${index}-${value}`}
          className="rounded-full border border-zinc-700 bg-zinc-900 px-2 py-0.5 text-[10px] text-zinc-400"
        >
          {value}
        </span>
      ))}
    </div>
  ) : null;
}

/** What the detail column shows with nothing selected: the most salient items and the most recent ones. */
export function MeaningDashboard({ stack, timeline, onSelect, onMenu }: MeaningDashboardProps) {
  return (
    <div className="flex min-h-full items-center justify-center">
      <div className="w-full max-w-[64rem] space-y-8 py-4">
        <section aria-label="Ontology stack">
          <div className="section-title">Meaning dashboard</div>
          <h2 className="text-2xl font-semibold text-zinc-100">Ontology stack</h2>
          <p className="mt-1 max-w-3xl text-sm text-zinc-400">
            Files rise when they are recent, user-confirmed, high-salience, or time-sensitive. Older low-signal
            artifacts fade back without disappearing from the archive.
          </p>
          {stack.length === 0 ? (
            <p className="mt-5 rounded-xl border border-dashed border-zinc-700 p-6 text-sm text-zinc-500">
              No meaning-bearing artifacts yet. Import files or run ontology review to seed the stack.
            </p>
          ) : (
            <div className="mt-5 grid gap-3 md:grid-cols-2 lg:grid-cols-3">
              {stack.map(({ item, score }, position) => {
                const meaning = meaningOf(item);
                return (
                  <button
                    key={item.path}
                    type="button"
                    data-testid="stack-card"
                    style={{ opacity: stackOpacity(position) }}
                    className="rounded-xl border border-zinc-800 bg-zinc-900/80 p-4 text-left transition-all duration-150 hover:-translate-y-0.5 hover:border-cyan-500/50"
                    onClick={() => onSelect(item)}
                    onContextMenu={(event) => onMenu(item, event)}
                  >
                    <div className="mb-2 flex items-center justify-between gap-2">
                      <span className="rounded-full border border-zinc-700 bg-zinc-950 px-2 py-0.5 text-[10px] font-semibold tracking-wider text-zinc-300 uppercase">
                        {String(meaning.significance_state ?? "")}
                      </span>
                      <span className="font-mono text-xs text-cyan-300">{score.toFixed(1)}</span>
                    </div>
                    <div className="line-clamp-2 text-sm font-semibold text-zinc-100">{item.title}</div>
                    <div className="mt-1 line-clamp-2 text-xs text-zinc-400">{subline(item)}</div>
                    <Chips values={chips([meaning.functional_role, meaning.relevance_horizon, item.domain])} />
                  </button>
                );
              })}
            </div>
          )}
        </section>
        <section aria-label="Ontology timeline" className="velmora-panel p-5">
          <div className="section-title">Ontology timeline</div>
          <h3 className="text-lg font-semibold text-zinc-100">Recent temporal anchors</h3>
          <p className="mt-1 max-w-3xl text-sm text-zinc-400">
            This lane keeps chronology visible beside meaning weight: imported work, source dates, and later reweighting
            events can all become future sorting priors.
          </p>
          {timeline.length === 0 ? (
            <p className="mt-5 text-sm text-zinc-500">No chronology-bearing artifacts yet.</p>
          ) : (
            <div className="relative mt-5 overflow-x-auto pb-2">
              <div className="absolute top-[0.4rem] right-0 left-0 h-px bg-gradient-to-r from-cyan-500/50 via-zinc-700 to-transparent" />
              <div className="flex gap-3 pt-0.5">
                {timeline.map((item) => (
                  <button
                    key={item.path}
                    type="button"
                    data-testid="timeline-card"
                    className="relative mt-2 w-[16rem] min-w-[15rem] max-w-[17rem] shrink-0 rounded-xl border border-zinc-800 bg-zinc-900/80 p-4 text-left transition-colors hover:border-cyan-500/50"
                    onClick={() => onSelect(item)}
                    onContextMenu={(event) => onMenu(item, event)}
                  >
                    <span className="absolute -top-1.5 left-4 h-3 w-3 rounded-full bg-cyan-400 shadow-[0_0_10px_2px_rgba(34,211,238,0.6)]" />
                    <div className="font-mono text-[11px] tracking-wider text-cyan-300 uppercase">
                      {itemAnchorDate(item)}
                    </div>
                    <div className="mt-1 line-clamp-2 text-sm font-semibold text-zinc-100">{item.title}</div>
                    <div className="mt-1 line-clamp-2 text-xs text-zinc-400">{subline(item)}</div>
                    <Chips values={chips([item.category, meaningOf(item).significance_state, item.domain])} />
                  </button>
                ))}
              </div>
            </div>
          )}
        </section>
      </div>
    </div>
  );
}
