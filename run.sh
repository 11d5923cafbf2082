#!/usr/bin/env bash
# Installs what is missing, builds, and runs QS 540 Calibration against the simulated KLX network.
# With a display it opens the main window; without one it runs headless for a short while and
# prints what the program would show. A simulated reference indicator listens on COM2 (choose it
# after ticking "indicator"); extra arguments go to the program (e.g. --logging).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target qs540-calibration korvelCom swift-sim

bin=build/bin
export QS540_PORTS_DIR="${QS540_PORTS_DIR:-${TMPDIR:-/tmp}/qs540-ports-$(id -u)}"
mkdir -p "$QS540_PORTS_DIR"
# One start of the load profile for the simulated scale and the reference indicator.
KORVELCOM_LOAD_START="${KORVELCOM_LOAD_START:-$(date +%s%3N)}"
export KORVELCOM_LOAD_START
"$bin/swift-sim" --port COM2 &
swift=$!
trap 'kill "$swift" 2>/dev/null || true' EXIT
# Wait until the simulated indicator's port exists.
for _ in $(seq 50); do [ -e "$QS540_PORTS_DIR/COM2" ] && break; sleep 0.1; done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/qs540-calibration" "$@"
else
  echo "No display: running headless for 8 seconds (weight TAB reference on standard output)."
  "$bin/qs540-calibration" --headless --seconds 8 --indicator-port COM2 "$@"
fi
