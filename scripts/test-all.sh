#!/usr/bin/env bash
# Sets everything up and runs every test: UI unit tests, C++ tests, browser and desktop tests.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

reports=build/test-reports
rm -rf "$reports" && mkdir -p "$reports"
status=0

echo "== UI lint and format"
npm run --silent lint || status=1
npm run --silent format:check || status=1

echo "== C++ format"
bash scripts/check-cpp-format.sh || status=1

echo "== UI unit tests"
npx vitest run --reporter=default --reporter=json --outputFile.json="$reports/unit.json" || status=1

echo "== C++ tests"
ctest --test-dir build --output-on-failure -j"$(nproc)" --output-junit "$PWD/$reports/ctest.xml" || status=1

if ls e2e/*.e2e.ts >/dev/null 2>&1; then
  echo "== Browser and desktop tests"
  npx vitest run --config vitest.e2e.config.ts --reporter=default --reporter=json \
    --outputFile.json="$reports/e2e.json" || status=1
fi

node scripts/test-summary.mjs "$reports" || status=1
exit $status
