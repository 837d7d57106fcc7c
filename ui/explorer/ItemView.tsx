import { ExternalLink, FolderOpen, GitFork } from "lucide-react";
import type { ReactNode } from "react";
import { openWorkingCopy, revealWorkingCopy, type FrameworkDetail, type FrameworkRecord } from "../api";
import { CategoryBadge, documentFrameSandbox } from "../frame";
import { CorrectionSections, type CorrectionSectionsProps } from "./CorrectionSections";
import { spaced } from "./corrections";
import { explorerPreviewKind, extractionFacts } from "./itemView";

export interface ItemViewProps {
  item: FrameworkRecord;
  detail: FrameworkDetail | null;
  previewUrl: string | null;
  connections: readonly FrameworkRecord[];
  onSelect: (item: FrameworkRecord) => void;
  corrections: CorrectionSectionsProps;
}

const ignoreFailure = (action: Promise<void>) => void action.catch(() => undefined);
const filled = (value: unknown): value is string => typeof value === "string" && value !== "";
const list = (value: unknown): string[] => (Array.isArray(value) ? value.filter(filled) : []);

function Block({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title}>
      <div className="section-title mb-2">{title}</div>
      {children}
    </section>
  );
}

function PreviewBox({
  item,
  detail,
  url,
}: {
  item: FrameworkRecord;
  detail: FrameworkDetail | null;
  url: string | null;
}) {
  const kind = explorerPreviewKind(item, detail);
  let content: ReactNode;
  if (!url) {
    content = <div className="flex h-full items-center justify-center text-sm text-zinc-500">Loading preview...</div>;
  } else if (kind === "image") {
    content = (
      <div className="flex h-full items-center justify-center p-4">
        <img src={url} alt={item.title} className="max-h-full max-w-full object-contain" />
      </div>
    );
  } else if (kind === "video") {
    content = <video src={url} controls preload="metadata" className="h-full w-full bg-black" />;
  } else if (kind === "unsupported") {
    content = (
      <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
        <p className="font-semibold text-zinc-200">Inline preview is not available for this file type yet.</p>
        <p className="max-w-md text-sm text-zinc-400">
          The artifact is still stored and classified. Open it in the system app or reveal the VELM0.RA copy.
        </p>
        <button type="button" className="btn-primary" onClick={() => ignoreFailure(openWorkingCopy(item))}>
          <ExternalLink aria-hidden className="h-4 w-4" />
          Open working copy
        </button>
      </div>
    );
  } else {
    content = (
      <iframe
        src={url}
        title={`Preview ${item.title}`}
        sandbox={documentFrameSandbox(kind === "pdf")}
        className="h-full w-full bg-white"
      />
    );
  }
  return (
    <div
      data-testid="explorer-preview-box"
      className="h-[74vh] min-h-[560px] overflow-hidden rounded-xl border border-zinc-800 bg-black/70"
    >
      {content}
    </div>
  );
}

function PreviewPanel({
  item,
  detail,
  url,
}: {
  item: FrameworkRecord;
  detail: FrameworkDetail | null;
  url: string | null;
}) {
  const provenance = detail?.source_provenance;
  return (
    <section aria-label="Preview" className="velmora-panel space-y-3 p-4 2xl:sticky 2xl:top-0">
      <header className="flex items-start justify-between gap-3">
        <div>
          <div className="section-title">Preview</div>
          <p className="text-xs text-zinc-500">
            Reading the VELM0.RA working copy. Original source metadata stays untouched.
          </p>
        </div>
        <div className="flex shrink-0 gap-2">
          <button
            type="button"
            className="btn-ghost px-2.5 py-1 text-xs"
            onClick={() => ignoreFailure(openWorkingCopy(item))}
          >
            <ExternalLink aria-hidden className="h-3.5 w-3.5" />
            Open
          </button>
          <button
            type="button"
            className="btn-ghost px-2.5 py-1 text-xs"
            onClick={() => ignoreFailure(revealWorkingCopy(item))}
          >
            <FolderOpen aria-hidden className="h-3.5 w-3.5" />
            Reveal
          </button>
        </div>
      </header>
      <PreviewBox item={item} detail={detail} url={url} />
      {provenance ? (
        <div className="rounded-lg border border-zinc-800 bg-zinc-950/70 p-3 text-xs text-zinc-400">
          <div className="mb-1 font-semibold text-zinc-300">Provenance</div>
          <div className="break-all">
            Original: {filled(provenance.original_path) ? provenance.original_path : "not recorded"}
          </div>
          <div className="break-all">Copy: {detail?.copy_path ?? ""}</div>
        </div>
      ) : null}
    </section>
  );
}

/** The selected item: its facts and corrections beside a preview of its working copy. */
export function ItemView({ item, detail, previewUrl, connections, onSelect, corrections }: ItemViewProps) {
  const facts = extractionFacts(detail);
  const concepts = list(item.key_concepts);
  const tags = list(item.tags);
  return (
    <div
      data-testid="explorer-item-view"
      className="grid gap-6 2xl:grid-cols-[minmax(min(420px,38%),0.85fr)_minmax(min(560px,58%),1.15fr)] 2xl:items-start"
    >
      <div className="min-w-0 space-y-5">
        <header>
          <h2 className="text-2xl font-bold text-zinc-100">{item.title}</h2>
          <div className="mt-2 flex flex-wrap items-center gap-2">
            <CategoryBadge category={item.category} />
            {filled(item.document_form) ? (
              <span className="badge border border-zinc-700 bg-zinc-950 text-zinc-300">
                {spaced(item.document_form)}
              </span>
            ) : null}
            {filled(item.domain) ? <span className="text-xs text-cyan-300">{item.domain}</span> : null}
          </div>
        </header>
        {filled(item.summary) ? (
          <Block title="Summary">
            <p className="text-sm leading-relaxed text-zinc-300">{item.summary}</p>
          </Block>
        ) : null}
        {facts.length > 0 ? (
          <Block title="Extraction">
            <div className="grid gap-2 sm:grid-cols-2">
              {facts.map((fact) => (
                <div key={fact.label} className="min-w-0 rounded-lg border border-zinc-800 bg-zinc-900/60 px-3 py-2">
                  <div className="text-[10px] font-semibold tracking-wider text-zinc-500 uppercase">{fact.label}</div>
                  <div className="truncate text-sm text-zinc-200" title={fact.value}>
                    {fact.value}
                  </div>
                </div>
              ))}
            </div>
          </Block>
        ) : null}
        <CorrectionSections {...corrections} />
        {filled(item.application) ? (
          <Block title="Application">
            <p className="text-sm text-zinc-300">{item.application}</p>
          </Block>
        ) : null}
        {concepts.length > 0 ? (
          <Block title="Key Concepts">
            <div className="flex flex-wrap gap-1.5">
              {concepts.map((concept, index) => (
                <span
                  key={`${index}-${concept}`}
                  className="rounded-full border border-zinc-700 bg-zinc-800 px-2 py-0.5 text-xs text-zinc-300"
                >
                  {concept}
                </span>
              ))}
            </div>
          </Block>
        ) : null}
        {tags.length > 0 ? (
          <Block title="Tags">
            <div className="flex flex-wrap gap-1.5">
              {tags.map((tag, index) => (
                <span
                  key={`${index}-${tag}`}
                  className="rounded-full border border-cyan-500/40 bg-cyan-500/10 px-2 py-0.5 text-xs text-cyan-200"
                >
                  {tag}
                </span>
              ))}
            </div>
          </Block>
        ) : null}
        <div className="grid gap-4 sm:grid-cols-2">
          <Block title="File">
            <p className="font-mono text-xs break-all text-zinc-400">{item.path}</p>
          </Block>
          <Block title="Storage">
            <p className="text-sm text-zinc-300">
              {filled(item.storage_folder) ? item.storage_folder : "No folder metadata yet"}
            </p>
            {filled(item.storage_context) ? <p className="text-xs text-cyan-300">{item.storage_context}</p> : null}
          </Block>
        </div>
        {connections.length > 0 ? (
          <Block title={`Connections (${connections.length})`}>
            <div className="space-y-1.5">
              {connections.map((connection) => (
                <button
                  key={connection.path}
                  type="button"
                  className="flex w-full items-start gap-2 rounded-lg border border-zinc-800 bg-zinc-900/60 px-3 py-2 text-left hover:border-zinc-700"
                  onClick={() => onSelect(connection)}
                >
                  <GitFork aria-hidden className="mt-0.5 h-4 w-4 shrink-0 text-zinc-500" />
                  <span className="min-w-0">
                    <span className="block truncate text-sm text-zinc-200">{connection.title}</span>
                    <span className="block text-[11px] text-zinc-500">{connection.category ?? ""}</span>
                  </span>
                </button>
              ))}
            </div>
          </Block>
        ) : null}
      </div>
      <PreviewPanel item={item} detail={detail} url={previewUrl} />
    </div>
  );
}
