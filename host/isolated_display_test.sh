#!/bin/bash
# Two tests' virtual displays at once, each through isolated.sh: the first display keeps answering
# its clients while a second one is started and stopped beside it.
#   isolated_display_test.sh <path of isolated.sh>
set -u
isolated=$(realpath "$1")
if ! unshare --pid --fork --mount-proc true 2>/dev/null; then
  echo "namespaces are not available here; skipped"
  exit 77
fi
exec "$isolated" bash -c '
isolated=$1
tmp=$(mktemp -d)
trap "kill \$xvfb 2>/dev/null; wait \$xvfb 2>/dev/null; rm -rf \$tmp" EXIT
start_display() {
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$1" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
  echo "FAIL: Xvfb did not start"
  exit 1
}
start_display "$tmp/display"
export DISPLAY=:$(head -n1 "$tmp/display")
# A client that gets no answer within 5 s counts as hung.
answers() { timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1; }
answers || { echo "FAIL: the display did not answer before the second one started"; exit 1; }

"$isolated" bash -c "$(declare -f start_display); start_display \"\$1\"; kill \$xvfb; wait \$xvfb" \
  second "$tmp/second-display"
[ -s "$tmp/second-display" ] || { echo "FAIL: the second display did not start"; exit 1; }

# Several clients in turn: the display resets after each of them, and a display whose socket
# was replaced fails its clients after such a reset.
for client in 1 2 3; do
  answers || { echo "FAIL: client $client of the first display got no answer"; exit 1; }
done
echo "isolated displays passed: display $DISPLAY answered beside a second one"
' isolated-display "$isolated"
