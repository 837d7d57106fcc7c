#!/usr/bin/env bash
# Sets everything up and starts the desktop app (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ -x build/velmora ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then exec build/velmora; fi
  exec xvfb-run -a build/velmora
fi
# Without the host, serve the interface on the development address beside the archive server.
build/velmora-server & server=$!
trap 'kill $server 2>/dev/null' EXIT
npx vite preview
