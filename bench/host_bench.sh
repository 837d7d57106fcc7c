#!/bin/bash
# Host benchmark. For the host (build/velmora, which starts its own archive server) and for a bare
# WebKitGTK window on the same dist/ (with an archive server started beforehand), in one run:
#   - the time from starting the program to the user interface's first request to the server
#     (a start with no request within 60 s is reported with the program's log);
#   - the resident memory of the program, of its web process and of its network process, 3 s later.
#   bench/host_bench.sh [build folder] [runs]
set -u
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-5}
if [ -z "${VELMORA_BENCH_ISOLATED:-}" ]; then
  VELMORA_BENCH_ISOLATED=1 exec host/isolated.sh bash "$0" "$build" "$runs"
fi
for program in "$build/velmora" "$build/velmora-server" "$build/host/velmora-bare-webview"; do
  [ -x "$program" ] || { echo "missing $program (build the velmora, velmora-server and velmora-bare-webview targets)" >&2; exit 1; }
done

tmp=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
# Copies of the programs (the server beside the host, as in the build) and of the interface, so
# that a rebuild during the run neither removes a program nor mixes two builds.
mkdir -p "$tmp/bin"
cp "$build/velmora" "$build/velmora-server" "$build/host/velmora-bare-webview" "$tmp/bin/" &&
  cp -r dist "$tmp/dist" || { echo "cannot copy the programs and dist/" >&2; exit 1; }
host=$tmp/bin/velmora
server=$tmp/bin/velmora-server
bare=$tmp/bin/velmora-bare-webview
dist=$tmp/dist
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
started+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$tmp/display")
unset VELMORA_ROOT SERVER_PORT VELMORA_MANAGED_SERVER WAYLAND_DISPLAY

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Gone, or a zombie: either way it no longer runs.
ended() { local state; state=$(sed 's/.*) //' /proc/"$1"/stat 2>/dev/null | cut -c1); [ -z "$state" ] || [ "$state" = Z ]; }
rss_kb() { awk '/^VmRSS/ {print $2}' /proc/"$1"/status 2>/dev/null || echo 0; }
child_named() {  # child_named <parent pid> <executable file name>; a rebuilt file reads "(deleted)"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    [ "$(basename "$(readlink /proc/"$child"/exe 2>/dev/null)" " (deleted)")" = "$2" ] && { echo "$child"; return; }
  done
}
first_request='^\[velmora-server\] [A-Z]* /api/'
# wait_for_request <log> <program pid>: up to 60 s, or until the program has ended.
wait_for_request() {
  local deadline=$(($(now_ms) + 60000))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    grep -q "$first_request" "$1" && return 0
    ended "$2" && return 1
    sleep 0.005
  done
  return 1
}
homes=0
fresh_home() {
  homes=$((homes + 1))
  export HOME=$tmp/home-$homes
  export XDG_DATA_HOME=$HOME/data XDG_CACHE_HOME=$HOME/cache XDG_CONFIG_HOME=$HOME/config
  mkdir -p "$HOME"
}
# measure <label> <program pid> <start ms> <log>: prints one row
measure() {
  local label=$1 pid=$2 start=$3 log=$4 reached
  if ! wait_for_request "$log" "$pid"; then
    echo "$label: no request reached the server; its log:" >&2
    sed 's/^/  /' "$log" | tail -n 20 >&2
    return 1
  fi
  reached=$(now_ms)
  sleep 3
  local web net
  web=$(child_named "$pid" WebKitWebProcess)
  net=$(child_named "$pid" WebKitNetworkProcess)
  printf '%-6s %8d %10d %10d %10d\n' "$label" $((reached - start)) "$(rss_kb "$pid")" \
    "$(rss_kb "${web:-0}")" "$(rss_kb "${net:-0}")" | tee -a "$tmp/rows"
}
# Ends each process and waits until it has ended, also one that is not this shell's child (the
# host's server), so that the next start finds its port free.
stop() {
  local pid
  for pid in "$@"; do
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 100); do ended "$pid" && break; sleep 0.05; done
    ended "$pid" || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}

run_host() {
  fresh_home
  local log=$tmp/host.log start pid srv
  start=$(now_ms)
  "$host" >"$log" 2>&1 &
  pid=$!
  measure host "$pid" "$start" "$log"
  srv=$(child_named "$pid" velmora-server)
  stop "$pid" ${srv:+"$srv"}
}

run_bare() {
  fresh_home
  local log=$tmp/bare.log start pid srv
  mkdir -p "$XDG_DATA_HOME/com.velmora.desktop"
  VELMORA_ROOT=$XDG_DATA_HOME/com.velmora.desktop SERVER_PORT=7474 VELMORA_MANAGED_SERVER=1 "$server" >"$log" 2>&1 &
  srv=$!
  for _ in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/7474) 2>/dev/null && break; sleep 0.05; done
  if ended "$srv"; then
    echo "bare: the archive server did not start; its log:" >&2
    sed 's/^/  /' "$log" | tail -n 20 >&2
    wait "$srv" 2>/dev/null
    return 1
  fi
  start=$(now_ms)
  "$bare" "$dist" >>"$log" 2>&1 &
  pid=$!
  measure bare "$pid" "$start" "$log"
  stop "$pid" "$srv"
}

echo "kind   first-request-ms  rss-kB  web-rss-kB  net-rss-kB"
for _ in $(seq "$runs"); do
  run_host
  run_bare
done
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
echo "medians over $runs runs:"
for kind in host bare; do
  printf '%-6s %8s %10s %10s %10s\n' "$kind" \
    "$(awk -v k=$kind '$1 == k {print $2}' "$tmp/rows" | median)" \
    "$(awk -v k=$kind '$1 == k {print $3}' "$tmp/rows" | median)" \
    "$(awk -v k=$kind '$1 == k {print $4}' "$tmp/rows" | median)" \
    "$(awk -v k=$kind '$1 == k {print $5}' "$tmp/rows" | median)"
done
