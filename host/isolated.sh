#!/bin/sh
# Runs a test in namespaces of its own when the system allows it: its own process list, so that
# ending servers by image name touches only the test's own processes; its own loopback network,
# so that the server ports are the test's own; and its own folder of X display sockets. A virtual
# display started in another namespace takes the same display number (it sees no display there)
# and replaces the shared socket file; the display it replaced then stops answering some of its
# new clients, which hang. Otherwise the test runs as it is (CTest then still runs it alone).
private_displays='mkdir -p /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix'
if unshare --pid --fork --mount-proc --net sh -c "ip link set lo up && $private_displays" 2>/dev/null; then
  exec unshare --pid --fork --mount-proc --net \
    sh -c "ip link set lo up && $private_displays && exec \"\$@\"" isolated "$@"
fi
if unshare --pid --fork --mount-proc sh -c "$private_displays" 2>/dev/null; then
  exec unshare --pid --fork --mount-proc sh -c "$private_displays && exec \"\$@\"" isolated "$@"
fi
if unshare --pid --fork --mount-proc true 2>/dev/null; then
  exec unshare --pid --fork --mount-proc "$@"
fi
exec "$@"
