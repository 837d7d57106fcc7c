import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import { REPO_ROOT } from "./paths";

/**
 * Builds one page of e2e/harness/fixtures/<name>/ with the interface's own build settings into
 * a temporary folder; gives the folder and the path of its document inside it.
 */
export async function buildFixture(name: string): Promise<{ dir: string; index: string }> {
  const dir = await mkdtemp(join(tmpdir(), `velmora-fixture-${name}-`));
  const entry = join("e2e", "harness", "fixtures", name, "index.html");
  await build({
    configFile: join(REPO_ROOT, "vite.config.ts"),
    root: REPO_ROOT,
    logLevel: "error",
    build: { outDir: dir, emptyOutDir: true, rollupOptions: { input: join(REPO_ROOT, entry) } },
  });
  return { dir, index: join(dir, entry) };
}
