#!/usr/bin/env bash
# Makes the README's pictures of the calibration check: docs/check-window.png, the window during
# a run of the passing example scenario, and docs/check-report.png, the first page of the report
# that scripts/check-demo.sh writes for the failing one. Runs the real windows on a virtual X
# server with a small window manager. Needs: xvfb openbox xdotool imagemagick poppler-utils.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
bin="${QS540_BIN_DIR:-$root/build/bin}"
for tool in Xvfb openbox xdotool import pdftoppm; do
  command -v "$tool" >/dev/null ||
    { echo "$0: $tool is missing (packages: xvfb openbox xdotool imagemagick poppler-utils)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/qs540-check-pictures.XXXXXX")"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The report: a run of the failing scenario, so the page shows points outside the band.
"$root/scripts/check-demo.sh" "$root/sim/korvelcom/scenarios/check_fail.json" "$work/demo" &
demo=$!

display=":$(( $$ % 500 + 200 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)

export QS540_PORTS_DIR="$work/ports"
mkdir -p "$QS540_PORTS_DIR"
# Neither the user's remembered choices nor a kept check: the program ends on a signal here.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export KORVELCOM_SCENARIO="$root/sim/korvelcom/scenarios/check_pass.json"
KORVELCOM_LOAD_START=$(( $(date +%s%3N) + 2000 ))
export KORVELCOM_LOAD_START
"$bin/swift-sim" --port COM2 >/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -e "$QS540_PORTS_DIR/COM2" ] && break; sleep 0.1; done
"$bin/qs540-calibration" --indicator-port COM2 >/dev/null 2>&1 &
pids+=($!)

main=$(xdotool search --sync --name '^QS 540 Calibration' | head -1)
xdotool windowactivate --sync "$main" key F6
window=$(xdotool search --sync --name '^calibration check$' | head -1)
xdotool windowmove "$window" 40 40
# The profile: 24.5 s from its start.
sleep 28
import -window "$window" "$root/docs/check-window.png"

wait "$demo"
pdftoppm -r 70 -png -f 1 -l 1 -singlefile "$work/demo/check.pdf" "$root/docs/check-report"
echo "written: docs/check-window.png docs/check-report.png"
