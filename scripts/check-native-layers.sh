#!/usr/bin/env bash
# Checks that includes between the native folders go one way only (no loops):
#   config  <-  tools, shell  <-  host  <-  bench
#   server/content  <-  server/src/<domain>, each domain using only the ones below it that its
#   row names (base at the bottom, app at the top)
# Each folder has a row below: the folders its files may include from. A file in a folder without
# a row, or an include that names a folder without one, fails: a new folder gets its row first.
# The server's domain targets (server/src/CMakeLists.txt) may link only what their row allows.
# Tests (*_test.cpp, test_support.hpp) may also use tools/ to build their fixtures.
# Prints each include or link that breaks the rule and fails; prints nothing when all is well.
set -uo pipefail
cd "$(dirname "$0")/.."

# The server's domains (server/src/<domain>), each with the domains below it that it may use.
declare -A server_uses=(
  [base]=""
  [vault]="base"
  [peers]="base"
  [http]="vault base"
  [settings]="http peers vault base"
  [archive]="http vault base"
  [intake]="archive settings http vault base"
  [trust]="settings http vault base"
  [connectors]="trust settings http peers vault base"
  [archivist]="intake archive settings http peers vault base"
  [continuity]="archive settings http vault base"
  [app]="continuity archivist connectors trust intake archive settings http peers vault base"
)

declare -A may_use=(
  [config]="config"
  [tools]="tools config"
  [shell]="shell config"
  [host]="host shell config"
  [bench]="bench host shell tools config server/content"
  [server/content]="server/content"
  [server/tests]="server/tests server/content tools"
)
for domain in "${!server_uses[@]}"; do
  row="server/src/$domain server/content"
  for below in ${server_uses[$domain]}; do row+=" server/src/$below"; done
  may_use[server/src/$domain]=$row
  may_use[server/tests]+=" server/src/$domain"
done

layer_of_file() {  # the folder a source file belongs to
  case "$1" in
    server/content/*) echo server/content ;;
    server/tests/*) echo server/tests ;;
    server/src/*/*)
      local rest=${1#server/src/}
      echo "server/src/${rest%%/*}"
      ;;
    server/src/*) echo server/src ;;
    server/*) echo server ;;
    *) echo "${1%%/*}" ;;
  esac
}

layer_of_include() {  # <quoted path>: the folder an include reaches, "?" when it names none
  local path=$1 top=${1%%/*}
  if [[ $top == content ]]; then
    echo server/content
  elif [[ -n ${may_use[server/src/$top]+x} ]]; then
    echo "server/src/$top"
  elif [[ -n ${may_use[$top]+x} && $top != server* ]]; then
    echo "$top"
  else
    echo "?"
  fi
}

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

while IFS= read -r file; do
  from=$(layer_of_file "$file")
  if [[ -z ${may_use[$from]+x} ]]; then
    fail "$file: the folder $from has no row in scripts/check-native-layers.sh"
    continue
  fi
  allowed=" ${may_use[$from]} "
  case "$file" in *_test.cpp | */test_support.hpp | server/tests/*) allowed+="tools " ;; esac
  while IFS=: read -r line path; do
    [[ $path == */* ]] || continue  # a file beside the includer
    to=$(layer_of_include "$path")
    if [[ $to == "?" ]]; then
      fail "$file:$line: $path names a folder that has no row in scripts/check-native-layers.sh"
    elif [[ $allowed != *" $to "* ]]; then
      fail "$file:$line: $from may not include $path ($to is above it or beside it)"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(git ls-files -- '*.cpp' '*.hpp' '*.h' 2>/dev/null ||
  find config tools shell host bench server -name '*.[ch]pp' -o -name '*.h')

# Each target_link_libraries call of a domain target, joined into one line.
while read -r target deps; do
  domain=server/src/${target#velmora_server_}
  if [[ -z ${may_use[$domain]+x} ]]; then
    fail "server/src/CMakeLists.txt: $target is no domain with a row in scripts/check-native-layers.sh"
    continue
  fi
  for dep in $deps; do
    [[ $dep == velmora_server_* ]] || continue
    to=server/src/${dep#velmora_server_}
    [[ " ${may_use[$domain]} " == *" $to "* ]] ||
      fail "server/src/CMakeLists.txt: $target may not link $dep ($to is above it or beside it)"
  done
done < <(awk '/target_link_libraries\(/ { call = ""; open = 1 }
  open { call = call " " $0 }
  open && /\)/ { print call; open = 0 }' server/src/CMakeLists.txt |
  sed -E 's/.*target_link_libraries\(//; s/\).*//; s/\b(PUBLIC|PRIVATE|INTERFACE)\b//g' |
  awk '$1 ~ /^velmora_server_/')

if ((failures)); then
  echo "$failures include(s) or link(s) against the native layers" >&2
  exit 1
fi
