#!/usr/bin/env bash
# Checks that includes between the native folders go one way only (no loops):
#   config  <-  tools, shell  <-  host  <-  bench        server/content  <-  server
# Tests (*_test.cpp, test_support.hpp) may also use tools/ to build their fixtures.
# Prints each include that breaks the rule and fails; prints nothing when all is well.
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A may_use=(
  [config]="config"
  [tools]="tools config"
  [shell]="shell config"
  [host]="host shell config"
  [bench]="bench host shell tools config"
  [server/content]="server/content"
  [server]="server server/content"
)

layer_of_file() {  # the layer a source file belongs to
  case "$1" in
    server/content/*) echo server/content ;;
    server/*) echo server ;;
    *) echo "${1%%/*}" ;;
  esac
}

layer_of_include() {  # <including layer> <quoted path>: the layer an include reaches, or nothing
  local from=$1 path=$2 top=${2%%/*}
  [[ $path == */* ]] || return 0  # a file beside the includer
  if [[ $from == server* ]]; then
    [[ $top == content ]] && echo server/content || echo server
  elif [[ -n ${may_use[$top]+x} ]]; then
    echo "$top"
  fi
}

failures=0
while IFS= read -r file; do
  from=$(layer_of_file "$file")
  [[ -n ${may_use[$from]+x} ]] || continue
  allowed=" ${may_use[$from]} "
  case "$file" in *_test.cpp | */test_support.hpp | server/tests/*) allowed+="tools " ;; esac
  while IFS=: read -r line path; do
    to=$(layer_of_include "$from" "$path")
    [[ -z $to || $allowed == *" $to "* ]] && continue
    echo "$file:$line: $from may not include $path ($to is above it or beside it)"
    failures=$((failures + 1))
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(git ls-files -- '*.cpp' '*.hpp' '*.h' 2>/dev/null ||
  find config tools shell host bench server -name '*.[ch]pp' -o -name '*.h')

if ((failures)); then
  echo "$failures include(s) against the native layers" >&2
  exit 1
fi
