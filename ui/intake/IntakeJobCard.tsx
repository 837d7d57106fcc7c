import { CircleCheck, CircleX, LoaderCircle } from "lucide-react";
import type { IntakeJob, IntakeResult } from "../api";
import { CategoryBadge } from "../frame";
import { INTAKE_STEPS, litSegments } from "./intakeSteps";

export interface IntakeJobCardProps {
  /** The job as last read from the server; absent while the job does not exist yet. */
  job?: IntakeJob | null;
  filename: string;
}

const CARD_FRAME: Record<string, string> = {
  done: "border-green-800/60 bg-green-900/10",
  failed: "border-red-800/60 bg-red-900/10",
};

const MAX_CONCEPT_CHIPS = 8;
const MAX_RELATED_TITLES = 4;

function present(text: string | null | undefined): text is string {
  return typeof text === "string" && text.length > 0;
}

/** The prompt trace of a failed job as text, when there is one worth showing. */
function promptTraceText(metadata: IntakeJob["metadata"]): string | null {
  const value: unknown = metadata?.prompt_version;
  if (value === undefined || value === null || value === "" || value === 0 || value === false) return null;
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}

function StatusIcon({ status }: { status: string }) {
  if (status === "done") return <CircleCheck aria-hidden className="h-4 w-4 shrink-0 text-green-400" />;
  if (status === "failed") return <CircleX aria-hidden className="h-4 w-4 shrink-0 text-red-400" />;
  return <LoaderCircle aria-hidden className="h-4 w-4 shrink-0 animate-spin text-cyan-300" />;
}

function ProgressBar({ job }: { job: IntakeJob }) {
  const lit = litSegments(job);
  return (
    <div className="mt-3 grid grid-cols-3 gap-1" data-testid="intake-progress">
      {INTAKE_STEPS.map((step, index) => (
        <div
          key={step}
          data-lit={lit[index] ? "true" : "false"}
          className={`h-1 rounded-full ${lit[index] ? "bg-cyan-500" : "bg-zinc-800"}`}
        />
      ))}
    </div>
  );
}

function ResultBlock({ result }: { result: IntakeResult }) {
  const concepts = (result.key_concepts ?? []).slice(0, MAX_CONCEPT_CHIPS);
  const related = (result.related_titles ?? []).slice(0, MAX_RELATED_TITLES);
  return (
    <div className="mt-3 space-y-2 border-t border-zinc-800 pt-3 text-sm">
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-semibold text-zinc-100">{result.title}</span>
        <CategoryBadge category={result.category} />
        {present(result.media_kind) && (
          <span className="badge border border-zinc-700 bg-zinc-900 text-zinc-300">{result.media_kind}</span>
        )}
      </div>
      {present(result.domain) && <div className="text-cyan-300">{result.domain}</div>}
      {present(result.summary) && <p className="text-zinc-300">{result.summary}</p>}
      {concepts.length > 0 && (
        <div className="flex flex-wrap gap-1">
          {concepts.map((concept, index) => (
            <span
              key={`${index}:${concept}`}
              data-testid="intake-concept"
              className="rounded border border-zinc-700 bg-zinc-800 px-1.5 py-0.5 text-[10px] text-zinc-400"
            >
              {concept}
            </span>
          ))}
        </div>
      )}
      {present(result.storage_folder) && (
        <div className="text-xs text-zinc-400">{`Stored in ${result.storage_folder}`}</div>
      )}
      {present(result.prompt_version) && (
        <div className="text-xs text-zinc-500">{`Prompt trace: ${result.prompt_version}`}</div>
      )}
      {related.length > 0 && (
        <div className="text-xs text-zinc-400">
          <div>Connected to:</div>
          {related.map((title, index) => (
            <div key={`${index}:${title}`} data-testid="intake-related">{`- ${title}`}</div>
          ))}
        </div>
      )}
    </div>
  );
}

/** One ingestion job as a card: waiting, running with its three steps, done with its result, or failed. */
export function IntakeJobCard({ job, filename }: IntakeJobCardProps) {
  if (!job) {
    return (
      <div className="flex items-center gap-2 rounded-xl border border-zinc-800 bg-zinc-900 p-3 text-sm">
        <LoaderCircle aria-hidden className="h-4 w-4 shrink-0 animate-spin text-cyan-300" />
        <span className="text-zinc-400">{`Queuing ${filename}...`}</span>
      </div>
    );
  }
  const status = job.status;
  const trace = status === "failed" ? promptTraceText(job.metadata) : null;
  return (
    <div
      data-status={status}
      className={`rounded-xl border p-4 text-sm ${CARD_FRAME[status] ?? "border-zinc-800 bg-zinc-900"}`}
    >
      <div className="flex items-center gap-2">
        <StatusIcon status={status} />
        <span className="min-w-0 truncate font-medium text-zinc-100">{filename}</span>
      </div>
      {status !== "failed" && <ProgressBar job={job} />}
      <div className="mt-2 text-xs text-zinc-400" data-testid="intake-status-line">
        {present(job.progress) ? job.progress : "Pending..."}
      </div>
      {status === "done" && job.result && <ResultBlock result={job.result} />}
      {status === "failed" && present(job.error) && (
        <div className="mt-2 space-y-1 text-xs">
          <div className="text-red-400">{job.error}</div>
          {trace !== null && <div className="text-zinc-500">{`Prompt trace: ${trace}`}</div>}
        </div>
      )}
    </div>
  );
}

export default IntakeJobCard;
