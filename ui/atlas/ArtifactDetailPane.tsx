import { Copy, ExternalLink, FolderOpen, LoaderCircle, X } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";
import { copyTextQuietly, openPathQuietly, revealPathQuietly, type RelatedItem } from "../api";
import { CategoryBadge } from "../frame";
import {
  conceptChips,
  formatMeaningLabel,
  intensityText,
  lineageSteps,
  linkedEntities,
  meaningFact,
  noteText,
  provenanceTerms,
  relatedItems,
  scoreText,
  significanceText,
  sourcePath,
  workingCopyPath,
  type PaneItem,
  type ProvenanceTerm,
} from "./detailPaneText";
import { objectMember, textMember } from "./recordFields";
import { useArtifactDetail } from "./useArtifactDetail";

export { formatMeaningLabel };

export interface ArtifactDetailPaneProps {
  framework: PaneItem | null | undefined;
  onClose: () => void;
  mode?: "side" | "floating";
  onSelectRelated?: (entry: RelatedItem) => void;
  tracedPath?: string | null;
}

const primaryAt = (percent: number) => `color-mix(in srgb, var(--vlm-primary) ${percent}%, transparent)`;

const PLACEMENT: Record<"side" | "floating", CSSProperties> = {
  side: {
    width: "26rem",
    flexShrink: 0,
    overflowY: "auto",
    borderLeft: "1px solid var(--vlm-border)",
    padding: "1.25rem",
    background: "color-mix(in srgb, var(--vlm-bg) 86%, black)",
    color: "var(--vlm-text)",
    marginLeft: "auto",
  },
  floating: {
    position: "absolute",
    left: "1.5rem",
    top: "1.5rem",
    bottom: "1.5rem",
    width: "min(30rem, calc(100vw - 3rem))",
    overflowY: "auto",
    zIndex: 40,
    borderRadius: "1.5rem",
    border: "1px solid var(--vlm-border)",
    padding: "1.25rem",
    backdropFilter: "blur(16px)",
    background:
      "linear-gradient(180deg, color-mix(in srgb, var(--vlm-surface) 90%, black), color-mix(in srgb, var(--vlm-bg) 92%, black))",
    color: "var(--vlm-text)",
    boxShadow: "0 30px 90px rgba(0,0,0,0.62), 0 0 64px color-mix(in srgb, var(--vlm-primary) 12%, transparent)",
  },
};

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title}>
      <h3 className="section-title">{title}</h3>
      {children}
    </section>
  );
}

function PathBlock({
  title,
  path,
  shown,
  copyable,
}: {
  title: string;
  path: string;
  shown: string;
  copyable: boolean;
}) {
  return (
    <section aria-label={title}>
      <div className="flex items-center justify-between">
        <h3 className="section-title mb-1">{title}</h3>
        <button
          type="button"
          className="btn-ghost px-2 py-1"
          title="Copy path"
          aria-label={`Copy path of ${title.toLowerCase()}`}
          onClick={() => void copyTextQuietly(copyable ? path : "")}
        >
          <Copy size={13} />
        </button>
      </div>
      <p className="font-mono text-[11px] break-all text-zinc-400">{shown}</p>
    </section>
  );
}

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <dt className="text-xs text-zinc-400">{label}</dt>
      <dd className="text-sm text-zinc-200">{value}</dd>
    </div>
  );
}

function MeaningBox({ item }: { item: PaneItem }) {
  const confirmed = objectMember(item, "meaning")?.user_confirmed === true;
  const entities = linkedEntities(item).slice(0, 8);
  const note = noteText(item);
  return (
    <section aria-label="Meaning" className="rounded-xl border border-zinc-800 bg-zinc-950/50 p-3">
      <div className="flex items-start justify-between gap-3">
        <div>
          <h3 className="section-title mb-1">Meaning</h3>
          <p className="text-[11px] text-zinc-500">
            Local user-weighted context. User-confirmed meaning outranks model inference.
          </p>
        </div>
        <span
          className="shrink-0 rounded-full border px-2 py-0.5 text-[10px] uppercase"
          style={
            confirmed
              ? { borderColor: primaryAt(40), background: primaryAt(10), color: "var(--vlm-primary)" }
              : { borderColor: "#3f3f46", background: "#18181b", color: "#71717a" }
          }
        >
          {confirmed ? "confirmed" : "local inference"}
        </span>
      </div>
      <dl className="mt-3 grid grid-cols-2 gap-3">
        <Fact label="Significance" value={significanceText(item)} />
        <Fact label="Score" value={scoreText(item)} />
        <Fact label="Role" value={meaningFact(item, "functional_role")} />
        <Fact label="Horizon" value={meaningFact(item, "relevance_horizon")} />
        <Fact label="Emotional valence" value={meaningFact(item, "emotional_valence")} />
        <Fact label="Intensity" value={intensityText(item)} />
      </dl>
      {note !== "" ? <p className="mt-3 text-sm text-zinc-300">{note}</p> : null}
      {entities.length > 0 ? (
        <div className="mt-3">
          <p className="mb-1 text-[11px] text-zinc-500 uppercase">Linked entities</p>
          <ul className="flex flex-wrap gap-1.5">
            {entities.map((entity, index) => (
              <li
                key={`${textMember(entity, "entity_id") ?? ""}:${index}`}
                className="rounded-md border px-2 py-0.5 text-[11px]"
                style={{
                  borderColor: "rgb(6 182 212 / 0.25)",
                  background: primaryAt(10),
                  color: "var(--vlm-primary)",
                }}
              >
                {textMember(entity, "name") ?? ""}
              </li>
            ))}
          </ul>
        </div>
      ) : null}
    </section>
  );
}

function RelatedList({
  entries,
  tracedPath,
  onSelectRelated,
}: {
  entries: RelatedItem[];
  tracedPath: string | null;
  onSelectRelated?: (entry: RelatedItem) => void;
}) {
  return (
    <Section title="Related items">
      <ul className="flex flex-col gap-2">
        {entries.map((entry, index) => {
          const traced = tracedPath !== null && entry.path === tracedPath;
          return (
            <li key={`${entry.path}:${index}`}>
              <button
                type="button"
                data-traced={traced ? "true" : undefined}
                className={`w-full rounded-xl border px-3 py-2 text-left transition-colors ${
                  traced ? "" : "border-zinc-800 bg-zinc-900/60 hover:border-cyan-500/35 hover:bg-cyan-500/5"
                }`}
                style={
                  traced
                    ? {
                        borderColor: primaryAt(70),
                        background: primaryAt(15),
                        boxShadow: "0 0 24px rgb(34 211 238 / 0.18)",
                      }
                    : undefined
                }
                onClick={() => onSelectRelated?.(entry)}
              >
                <span className="block truncate text-sm font-semibold text-zinc-200">
                  {textMember(entry, "title") ?? ""}
                </span>
                <span className="block truncate text-xs text-zinc-500">
                  {textMember(entry, "domain") || textMember(entry, "category") || ""}
                </span>
                <span className="mt-1 block text-[11px] text-cyan-300/70 uppercase">
                  {onSelectRelated ? "Trace relation" : "Related artifact"}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
    </Section>
  );
}

/** The four buttons that open or reveal the working copy and the original source. */
function PathActions({ copyPath, originalPath }: { copyPath: string; originalPath: string }) {
  return (
    <div className="grid grid-cols-2 gap-2">
      <button
        type="button"
        className="btn-primary"
        disabled={copyPath === ""}
        onClick={() => void openPathQuietly(copyPath)}
      >
        <ExternalLink size={14} /> Open copy
      </button>
      <button
        type="button"
        className="btn-ghost"
        disabled={copyPath === ""}
        onClick={() => void revealPathQuietly(copyPath)}
      >
        <FolderOpen size={14} /> Reveal copy
      </button>
      <button
        type="button"
        className="btn-ghost"
        disabled={originalPath === ""}
        onClick={() => void openPathQuietly(originalPath)}
      >
        <ExternalLink size={14} /> Open source
      </button>
      <button
        type="button"
        className="btn-ghost"
        disabled={originalPath === ""}
        onClick={() => void revealPathQuietly(originalPath)}
      >
        <FolderOpen size={14} /> Reveal source
      </button>
    </div>
  );
}

function ProvenanceList({ terms }: { terms: readonly ProvenanceTerm[] }) {
  return (
    <Section title="Provenance">
      <dl className="flex flex-col gap-1.5">
        {terms.map(({ term, value, mono }) => (
          <div key={term} className="flex gap-3 text-xs">
            <dt className="w-32 shrink-0 text-zinc-400">{term}</dt>
            <dd className={`text-zinc-500 ${mono ? "font-mono break-all" : ""}`}>{value}</dd>
          </div>
        ))}
      </dl>
    </Section>
  );
}

function LineageList({ steps }: { steps: readonly { stage: string; detail: string }[] }) {
  return (
    <Section title="Lineage">
      <ol className="flex flex-col gap-2">
        {steps.map((step, index) => (
          <li key={index} className="rounded-lg border border-zinc-800 bg-zinc-900/50 px-3 py-2">
            <p className="text-xs font-semibold text-zinc-300">{step.stage}</p>
            <p className="text-[11px] text-zinc-500">{step.detail}</p>
          </li>
        ))}
      </ol>
    </Section>
  );
}

/** One archived item in depth: badges, meaning, paths, tags, provenance, lineage and related items. */
export function ArtifactDetailPane({
  framework,
  onClose,
  mode = "side",
  onSelectRelated,
  tracedPath = null,
}: ArtifactDetailPaneProps) {
  const { detail, error, loading } = useArtifactDetail(framework ?? null);
  if (!framework) return null;
  const item: PaneItem = detail ?? framework;
  const copyPath = workingCopyPath(detail);
  const originalPath = sourcePath(detail);
  const provenance = detail ? provenanceTerms(detail) : null;
  const lineage = lineageSteps(detail);
  const related = relatedItems(detail);
  const chips = conceptChips(item);
  const documentForm = textMember(item, "document_form") ?? "";
  const mediaKind = textMember(item, "media_kind") ?? "";
  const domain = textMember(item, "domain") ?? "";
  const summary = textMember(item, "summary") ?? "";

  return (
    <aside
      aria-label="Artifact detail"
      data-map-panel=""
      data-testid="artifact-detail-pane"
      data-mode={mode}
      className="flex flex-col gap-5"
      style={PLACEMENT[mode]}
    >
      <header className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <p className="section-title mb-1">Artifact detail</p>
          <h2 className="text-xl leading-tight font-semibold break-words text-zinc-100">
            {textMember(item, "title") ?? ""}
          </h2>
        </div>
        <button type="button" className="btn-ghost px-2 py-1" aria-label="Close detail" onClick={onClose}>
          <X size={16} />
        </button>
      </header>

      {loading ? (
        <div className="flex items-center gap-2 rounded-lg border border-zinc-800 bg-zinc-950 px-3 py-2 text-sm text-zinc-500">
          <LoaderCircle size={14} className="animate-spin" /> Loading provenance...
        </div>
      ) : null}
      {error !== null ? (
        <div
          role="alert"
          className="rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-sm text-amber-200"
        >
          Detail lookup failed: {error}
        </div>
      ) : null}

      <div className="flex flex-wrap gap-1.5">
        <CategoryBadge category={textMember(item, "category")} />
        {documentForm !== "" ? (
          <span className="badge border border-zinc-700">{documentForm.replaceAll("_", " ")}</span>
        ) : null}
        {mediaKind !== "" ? <span className="badge border border-zinc-700">{mediaKind}</span> : null}
      </div>

      {domain !== "" ? (
        <Section title="Domain">
          <p style={{ color: "var(--vlm-primary)" }}>{domain}</p>
        </Section>
      ) : null}
      {summary !== "" ? (
        <Section title="Summary">
          <p className="text-sm leading-relaxed text-zinc-300">{summary}</p>
        </Section>
      ) : null}

      <PathActions copyPath={copyPath} originalPath={originalPath} />

      <MeaningBox item={item} />

      <PathBlock title="Working copy" path={copyPath} shown={copyPath || framework.path} copyable={copyPath !== ""} />
      <PathBlock
        title="Original source"
        path={originalPath}
        shown={originalPath || "No original path recorded for this artifact."}
        copyable={originalPath !== ""}
      />

      {chips.length > 0 ? (
        <Section title="Tags and concepts">
          <ul className="flex flex-wrap gap-1.5">
            {chips.map((chip, index) => (
              <li
                key={`${chip}:${index}`}
                className="rounded-md border border-zinc-700 bg-zinc-900 px-2 py-0.5 text-[11px] text-zinc-300"
              >
                {chip}
              </li>
            ))}
          </ul>
        </Section>
      ) : null}

      {provenance ? <ProvenanceList terms={provenance} /> : null}
      {lineage.length > 0 ? <LineageList steps={lineage} /> : null}

      {related.length > 0 ? (
        <RelatedList entries={related} tracedPath={tracedPath} onSelectRelated={onSelectRelated} />
      ) : null}
    </aside>
  );
}
