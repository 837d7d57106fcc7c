import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serverJson } from "./serverApi";

export interface SeedFile {
  name: string;
  content: string | Uint8Array;
}

interface ImportReply {
  jobs: { path: string; job_id: string }[];
  errors: { path: string; error: string; duplicate: boolean }[];
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Waits until every job has ended; gives the number that failed. */
export async function waitForJobs(base: string, jobIds: readonly string[], timeoutMs = 120_000): Promise<number> {
  const deadline = Date.now() + timeoutMs;
  let pending = [...jobIds];
  let failed = 0;
  while (pending.length > 0) {
    const still: string[] = [];
    for (const id of pending) {
      const { status } = await serverJson<{ status: string }>(base, `/api/jobs/${encodeURIComponent(id)}`);
      if (status === "failed") failed += 1;
      else if (status !== "done") still.push(id);
    }
    pending = still;
    if (pending.length === 0) break;
    if (Date.now() > deadline) throw new Error(`${pending.length} import job(s) did not end in time.`);
    await sleep(100);
  }
  return failed;
}

/**
 * Writes the files into a temporary folder and copies them into the archive through
 * POST /api/files/import, 1000 at a time, waiting until every job has ended.
 */
export async function importFiles(
  base: string,
  files: readonly SeedFile[],
  options: { allowDuplicate?: boolean } = {},
): Promise<{ jobs: number; errors: ImportReply["errors"] }> {
  const folder = await mkdtemp(join(tmpdir(), "velmora-seed-"));
  try {
    const paths: string[] = [];
    for (const file of files) {
      const path = join(folder, file.name);
      await writeFile(path, file.content);
      paths.push(path);
    }
    const jobIds: string[] = [];
    const errors: ImportReply["errors"] = [];
    for (let start = 0; start < paths.length; start += 1000) {
      const reply = await serverJson<ImportReply>(base, "/api/files/import", {
        method: "POST",
        body: JSON.stringify({
          paths: paths.slice(start, start + 1000),
          context_hint: "",
          folder_hint: "",
          ...(options.allowDuplicate ? { allow_duplicate: true } : {}),
        }),
      });
      jobIds.push(...reply.jobs.map((job) => job.job_id));
      errors.push(...reply.errors);
    }
    const failed = await waitForJobs(base, jobIds);
    if (failed > 0) throw new Error(`${failed} import job(s) failed.`);
    return { jobs: jobIds.length, errors };
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}
