#!/usr/bin/env bash
# Makes the README's pictures in docs/ from the current program, as a person sees it: on a
# virtual screen (Xvfb) with a small window manager (openbox), against the simulated KLX network
# and the simulated reference indicator, with the transfer log on.
#   docs/main-window.png              main window, reference indicator above, legal display below
#   docs/status-window.png            the status window's "stack" tab
#   docs/status-window-transfer.png   its "transfer" tab
#   docs/legal-info.png               the legal display's information view
# Usage: scripts/screenshots.sh [output folder]   (default: docs)
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-docs}")"

./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target qs540-calibration korvelCom swift-sim

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until a command succeeds (at most about 20 s).
wait_for() {
  for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "screenshots: gave up waiting for: $*" >&2
  return 1
}

# Xvfb picks a free display itself and writes its number. The screen is wide enough for the
# status window's whole design (on a smaller one it scrolls).
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for grep -q . "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# Nothing of this machine in the pictures: the log file sits in /tmp, the ports in a folder of
# their own that no window shows.
export TMPDIR=/tmp
export QS540_PORTS_DIR="$work/ports"
# No choices remembered on this machine: the windows start as a new user's do.
export XDG_CONFIG_HOME="$work/config"
unset KORVELCOM_SCENARIO KORVELCOM_LIBRARY QT_QPA_PLATFORM
cd "$work"
"$OLDPWD/build/bin/swift-sim" --port COM2 >/dev/null &
pids+=($!)
wait_for test -e "$QS540_PORTS_DIR/COM2"
"$OLDPWD/build/bin/qs540-calibration" --indicator-port COM2 --logging >/dev/null 2>&1 &
pids+=($!)
cd "$OLDPWD"

window() { xdotool search --onlyvisible --name "^$1\$" | head -n1; }
wait_for window "LegalQS540"
main="$(window "QS 540 Calibration 1.2.0")"
indicator="$(window "UTILCELL SWIFT")"
legal="$(window "LegalQS540")"
# A few weights and readings on the panels.
sleep 3

# The frame openbox drew around a window: its parent.
frame() { xwininfo -tree -id "$1" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p'; }
# x y width height of a window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# The three windows together, cut from the screen with a margin of 8 pixels.
read -r x0 y0 x1 y1 < <(for w in "$main" "$indicator" "$legal"; do geometry "$(frame "$w")"; done |
  awk 'NR==1{a=$1;b=$2;c=$1+$3;d=$2+$4} {if($1<a)a=$1; if($2<b)b=$2;
       if($1+$3>c)c=$1+$3; if($2+$4>d)d=$2+$4} END{print a-8, b-8, c+8, d+8}')
mkdir -p "$out"
import -window root -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$out/main-window.png"

# The status window (F4), its "stack" tab first, then "transfer".
xdotool windowactivate --sync "$main"
xdotool key --window "$main" F4
wait_for window "KlxWin status"
status="$(window "KlxWin status")"
xdotool windowactivate --sync "$status"
sleep 1
import -window "$(frame "$status")" "$out/status-window.png"
xdotool key --window "$status" ctrl+Tab
sleep 2
import -window "$(frame "$status")" "$out/status-window-transfer.png"
xdotool key --window "$status" F5

# The legal display's information view, from the main window's "info" button.
xdotool windowactivate --sync "$main"
read -r mx my _ _ < <(geometry "$main")
xdotool mousemove --sync $((mx + 468)) $((my + 48)) click 1
wait_for window "LegalQS540 - software identification"
sleep 1
import -window "$(frame "$(window "LegalQS540 - software identification")")" "$out/legal-info.png"

echo "screenshots: pictures in $out"
