#!/usr/bin/env bash
# Fails when a C++ file of the repository is not laid out as .clang-format says.
# Fix with: git ls-files '*.cpp' '*.hpp' '*.h' | xargs clang-format -i
set -uo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is needed (Debian package clang-format)" >&2; exit 1; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.cc' 2>/dev/null ||
  find bench config host server shell tools -name '*.cpp' -o -name '*.hpp' -o -name '*.h')
((${#files[@]})) || { echo "no C++ files found" >&2; exit 1; }
clang-format --dry-run --Werror "${files[@]}"
