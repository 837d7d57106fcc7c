#!/usr/bin/env bash
# Sets everything up and runs every test: UI unit tests, C++ tests, browser and desktop tests.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

status=0
echo "== UI unit tests"
npx vitest run || status=1
echo "== C++ tests"
ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
if ls e2e/*.e2e.ts >/dev/null 2>&1; then
  echo "== Browser and desktop tests"
  npx vitest run --config vitest.e2e.config.ts || status=1
fi
exit $status
