import { defineConfig } from "vitest/config";

// Page benchmarks: scripts on the browser-test harness that print figures and assert nothing.
// Run one with `npx vitest run --config bench/vitest.bench.config.ts bench/<name>_bench.ts`.
export default defineConfig({
  test: {
    environment: "node",
    include: ["bench/**/*_bench.ts"],
    testTimeout: 1_800_000,
    hookTimeout: 1_800_000,
    fileParallelism: false,
  },
});
