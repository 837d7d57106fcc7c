// Adds up the counts of every test runner into one closing line.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;

for (const name of ["unit.json", "e2e.json"]) {
  const file = join(dir, name);
  if (!existsSync(file)) continue;
  const report = JSON.parse(readFileSync(file, "utf8"));
  passed += report.numPassedTests ?? 0;
  failed += (report.numFailedTests ?? 0) + (report.numRuntimeErrorTestSuites ?? 0);
  skipped += (report.numPendingTests ?? 0) + (report.numTodoTests ?? 0);
}

const junit = join(dir, "ctest.xml");
if (existsSync(junit)) {
  const xml = readFileSync(junit, "utf8");
  for (const match of xml.matchAll(/<testcase\b[^>]*\bstatus="(\w+)"/g)) {
    if (match[1] === "run") passed += 1;
    else if (match[1] === "fail") failed += 1;
    else skipped += 1;
  }
}

console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 ? 1 : 0);
