import type { MouseEvent } from "react";
import type { FrameworkRecord } from "../../api";
import { CategoryBadge } from "./CategoryBadge";
import { mediaKindLabel } from "./categoryPalette";

export interface FrameworkCardProps {
  framework: FrameworkRecord;
  onClick: () => void;
  selected?: boolean;
  onContextMenu?: (event: MouseEvent<HTMLButtonElement>) => void;
}

const present = (value: unknown): value is string => typeof value === "string" && value.length > 0;

const SELECTED_STYLE = {
  borderColor: "var(--vlm-primary)",
  backgroundColor: "color-mix(in srgb, var(--vlm-primary) 14%, transparent)",
};

/** The list card of one archive item; the whole card is one button. */
export function FrameworkCard({ framework, onClick, selected, onContextMenu }: FrameworkCardProps) {
  const { title, file_name, category, document_form, media_kind, domain, summary } = framework;
  const place = present(framework.storage_context) ? framework.storage_context : framework.storage_folder;
  const concepts = Array.isArray(framework.key_concepts) ? framework.key_concepts.slice(0, 5) : [];
  const frame = selected ? "border" : "border border-zinc-800 bg-zinc-900 hover:border-zinc-700 hover:bg-zinc-800/50";

  return (
    <button
      type="button"
      onClick={onClick}
      onContextMenu={onContextMenu}
      aria-pressed={selected ? true : undefined}
      className={`w-full rounded-xl p-4 text-left transition-all ${frame}`}
      style={selected ? SELECTED_STYLE : undefined}
    >
      <div className="mb-2 flex items-start justify-between gap-3">
        <div className="min-w-0">
          <h3 className="text-sm leading-snug font-semibold text-zinc-100">{title ?? ""}</h3>
          {present(file_name) && file_name !== title ? (
            <p className="mt-1 truncate text-[11px] text-zinc-500">{file_name}</p>
          ) : null}
        </div>
        <div className="flex shrink-0 flex-col items-end gap-1">
          <CategoryBadge category={category} />
          {present(document_form) ? (
            <span className="badge border border-zinc-700 bg-zinc-950 text-zinc-300">
              {document_form.replaceAll("_", " ")}
            </span>
          ) : null}
          {present(media_kind) ? (
            <span className="badge border border-zinc-700 bg-zinc-900 text-zinc-300">{mediaKindLabel(media_kind)}</span>
          ) : null}
        </div>
      </div>
      {present(domain) ? (
        <p className="mb-2 text-xs" style={{ color: "var(--vlm-secondary)" }}>
          {domain}
        </p>
      ) : null}
      {present(summary) ? <p className="line-clamp-2 text-xs leading-relaxed text-zinc-400">{summary}</p> : null}
      {present(place) ? <p className="mt-2 truncate text-[11px] text-zinc-500">{place}</p> : null}
      {concepts.length > 0 ? (
        <div className="mt-3 flex flex-wrap gap-1">
          {concepts.map((concept, index) => (
            <span
              key={`${index}-${concept}`}
              className="rounded border border-zinc-700 bg-zinc-800 px-1.5 py-0.5 text-[10px] text-zinc-400"
            >
              {concept}
            </span>
          ))}
        </div>
      ) : null}
    </button>
  );
}
