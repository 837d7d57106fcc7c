#!/bin/bash
# Desktop smoke test: the real host with the real archive server beside it, on a virtual display,
# with a temporary HOME. Run it through isolated.sh so that its processes and ports are its own.
#   desktop_smoke_test.sh <path of velmora> [folder to keep the screenshot in]
set -u
host_exe=$1
keep_dir=${2:-}
server_exe=$(dirname "$host_exe")/velmora-server

fail() { echo "FAIL: $*" >&2; [ -f "${tmp:-}/host.log" ] && sed 's/^/  host: /' "$tmp/host.log" >&2; exit 1; }
[ -x "$host_exe" ] || fail "no host at $host_exe"
[ -x "$server_exe" ] || fail "no archive server beside the host at $server_exe (build the velmora-server target)"

tmp=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache XDG_CONFIG_HOME=$tmp/config
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset VELMORA_ROOT SERVER_PORT VELMORA_MANAGED_SERVER WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# A virtual display that picks a free number itself.
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
started+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=:$(head -n1 "$tmp/display")

"$host_exe" >"$tmp/host.log" 2>&1 &
host=$!
started+=("$host")

# The host starts the archive server as its child.
server=
for _ in $(seq 200); do
  for child in $(cat /proc/"$host"/task/*/children 2>/dev/null); do
    [ "$(basename "$(readlink /proc/"$child"/exe 2>/dev/null)")" = velmora-server ] && server=$child
  done
  [ -n "$server" ] && break
  kill -0 "$host" 2>/dev/null || fail "the host ended early"
  sleep 0.1
done
[ -n "$server" ] || fail "the host started no archive server"
started+=("$server")

port=$(tr '\0' '\n' </proc/"$server"/environ | sed -n 's/^SERVER_PORT=//p')
root=$(tr '\0' '\n' </proc/"$server"/environ | sed -n 's/^VELMORA_ROOT=//p')
managed=$(tr '\0' '\n' </proc/"$server"/environ | sed -n 's/^VELMORA_MANAGED_SERVER=//p')
[ "$port" -ge 7474 ] && [ "$port" -le 7525 ] || fail "server port $port is outside 7474..7525"
[ "$root" = "$XDG_DATA_HOME/com.velmora.desktop" ] || fail "server data folder is $root"
[ -d "$root" ] || fail "the data folder $root was not created"
[ "$managed" = 1 ] || fail "VELMORA_MANAGED_SERVER is '$managed'"

# The server listens on the chosen port (a bare connection, so every request it logs is the UI's).
for _ in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break; sleep 0.1; done
(exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null || fail "nothing listens on 127.0.0.1:$port"

# The embedded UI loads and its discovery reaches the server. The server refuses requests from an
# origin it does not know with 403, so answered API requests show the page's origin is accepted.
answered='^\[velmora-server\] GET /api/[^ ]* 200$'
for _ in $(seq 600); do grep -q "$answered" "$tmp/host.log" && break; sleep 0.1; done
grep -q "$answered" "$tmp/host.log" || fail "the UI made no successful request to the server"
grep -q '^\[velmora-server\] .* 403$' "$tmp/host.log" && fail "the server refused a request of the UI"

# What the display shows is not blank: the application draws its shell once the server answers.
colours=0
for _ in $(seq 40); do
  sleep 0.5
  import -display "$DISPLAY" -window root "$tmp/shot.png" || fail "no screenshot"
  colours=$(identify -format %k "$tmp/shot.png")
  [ "$colours" -gt 64 ] && break
done
[ -n "$keep_dir" ] && cp "$tmp/shot.png" "$keep_dir/desktop-smoke.png"
[ "$colours" -gt 64 ] || fail "the screenshot is blank ($colours colours)"

# SIGTERM ends the host; the server it started outlives it, as after any end but "Quit", until
# the test ends it too.
kill -TERM "$host"
wait "$host" 2>/dev/null
kill -0 "$host" 2>/dev/null && fail "the host survived SIGTERM"
kill -0 "$server" 2>/dev/null || fail "the server ended with the host"
kill -TERM "$server"
for _ in $(seq 100); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
kill -0 "$server" 2>/dev/null && fail "the server survived SIGTERM"
echo "desktop smoke test passed: server on port $port, $colours colours on screen"
grep -c '^\[velmora-server\] ' "$tmp/host.log" | sed 's/^/server requests logged: /'
