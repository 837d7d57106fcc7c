#!/bin/sh
# Runs a test in namespaces of its own when the system allows it: its own process list, so that
# ending servers by image name touches only the test's own processes, and its own loopback
# network, so that the server ports are the test's own. Otherwise the test runs as it is (CTest
# then still runs it alone).
if unshare --pid --fork --mount-proc --net sh -c 'ip link set lo up' 2>/dev/null; then
  exec unshare --pid --fork --mount-proc --net sh -c 'ip link set lo up && exec "$@"' isolated "$@"
fi
if unshare --pid --fork --mount-proc true 2>/dev/null; then
  exec unshare --pid --fork --mount-proc "$@"
fi
exec "$@"
