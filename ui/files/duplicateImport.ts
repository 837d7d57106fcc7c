// An import request that asks the user before it copies in sources the archive already holds.
import type { FrameworkRecord, ImportError, ImportFilesBody, ImportResult } from "../api";

const LISTED_DUPLICATES = 4;
const LISTED_MATCHES = 2;

export interface ImportHints {
  contextHint: string;
  folderHint: string;
}

export interface DuplicateImportOutcome {
  /** The jobs and errors of both requests, merged. */
  result: ImportResult;
  /** The second request (duplicates allowed) failed: its failure, and the paths it carried. */
  retryFailure: { failure: unknown; paths: string[] } | null;
}

export interface DuplicateImportDeps {
  importFiles: (body: ImportFilesBody) => Promise<ImportResult>;
  confirm: (text: string) => boolean;
}

/** The last segment of a path, or the whole path when that segment is empty. */
function fileNameOf(path: string): string {
  const segments = path.split(/[\\/]/);
  const last = segments[segments.length - 1];
  return last === "" ? path : last;
}

function text(value: string | null | undefined): string {
  return typeof value === "string" ? value : "";
}

function matchLine(match: Partial<FrameworkRecord>): string {
  const label = text(match.title) || text(match.file_name) || text(match.path);
  const place = text(match.domain) || text(match.category) || "archive";
  return `    matches: ${label} (${place})`;
}

export function duplicatePromptText(duplicates: readonly ImportError[]): string {
  const lines = duplicates
    .slice(0, LISTED_DUPLICATES)
    .flatMap((duplicate) => [
      `- ${fileNameOf(duplicate.path)}`,
      ...(Array.isArray(duplicate.matches) ? duplicate.matches : []).slice(0, LISTED_MATCHES).map(matchLine),
    ]);
  return [
    `VELM0.RA found ${duplicates.length} duplicate file(s) already in the archive.`,
    "",
    ...lines,
    "",
    "Originals stay untouched either way. Import another VELM0.RA working copy anyway?",
  ].join("\n");
}

/** The first reply's jobs and other errors, then the second reply's jobs and errors. */
export function mergeImportReplies(
  first: ImportResult,
  second: ImportResult,
  duplicatePaths: readonly string[],
): ImportResult {
  const retried = new Set(duplicatePaths);
  return {
    jobs: [...first.jobs, ...second.jobs],
    errors: [...first.errors.filter((error) => !retried.has(error.path)), ...second.errors],
  };
}

function bodyOf(paths: string[], hints: ImportHints): ImportFilesBody {
  return { paths, context_hint: hints.contextHint.trim(), folder_hint: hints.folderHint.trim() };
}

/**
 * Imports the paths; when some are duplicates and the user agrees, sends those again with
 * duplicates allowed. Fails only when the first request fails: a failed second request leaves the
 * first one's jobs, which already run on the server, and names its own paths.
 */
export async function importWithDuplicateConfirm(
  paths: string[],
  hints: ImportHints,
  { importFiles, confirm }: DuplicateImportDeps,
): Promise<DuplicateImportOutcome> {
  const first = await importFiles(bodyOf(paths, hints));
  const duplicates = first.errors.filter((error) => error.duplicate);
  if (duplicates.length === 0 || !confirm(duplicatePromptText(duplicates))) {
    return { result: first, retryFailure: null };
  }
  const duplicatePaths = duplicates.map((duplicate) => duplicate.path);
  try {
    const second = await importFiles({ ...bodyOf(duplicatePaths, hints), allow_duplicate: true });
    return { result: mergeImportReplies(first, second, duplicatePaths), retryFailure: null };
  } catch (failure) {
    const none: ImportResult = { jobs: [], errors: [] };
    return {
      result: mergeImportReplies(first, none, duplicatePaths),
      retryFailure: { failure, paths: duplicatePaths },
    };
  }
}
