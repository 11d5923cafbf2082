#!/usr/bin/env bash
# Soak run: the headless program for MINUTES minutes against a fast simulated network (weight
# polls, periodical weights every 10 ms, a stack warning every 10 s, logging on), swift-sim as
# the reference indicator and a telegram receiver on a pseudo-terminal. Checks and prints that
# every weight poll was answered and printed, every periodical weight was handed on, every
# telegram came whole, every transfer made its line in the log file, and that resident memory
# stayed flat after warm-up.
#   bench/soak.sh [MINUTES] [BUILD_DIR]      (defaults: 1, build)
# Figures go to standard output and, as "name value" lines, to $SOAK_RESULTS when set (the
# resident memory once a second beside it, as "$SOAK_RESULTS.rss": "seconds kB").
# SOAK_WARNING_MS changes the time between stack warnings; each one stays as a row of the
# status window's warnings list until it holds its newest 10 000 rows (about 5 MB), so a much
# shorter period makes memory grow for a long while before it is flat.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-1}"
build="$(cd "${2:-build}" && pwd)"
bin="$build/bin"
seconds=$((minutes * 60))
periodical_ms=10
warmup_s=$((seconds < 300 ? seconds / 3 : 120))

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ports" "$work/tmp"

cat >"$work/scenario.json" <<JSON
{
  "description": "soak: fast network",
  "latency_ms": 2,
  "devices": [
    {"kluid": "100-001-1111", "join_ms": 50},
    {"kluid": "200-002-1234", "join_ms": 150}
  ],
  "scale": {"periodical_ms": $periodical_ms}
}
JSON

export QS540_PORTS_DIR="$work/ports"
export KORVELCOM_SCENARIO="$work/scenario.json"

"$bin/soak_telegram_receiver" "$work/ports" COM2 "$work/telegrams.txt" &
pids+=($!)
"$bin/swift-sim" --port COM3 >"$work/swift.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -e "$work/ports/COM2" ] && [ -e "$work/ports/COM3" ] && break
  sleep 0.1
done

QT_QPA_PLATFORM=offscreen TMPDIR="$work/tmp" \
  KORVELCOM_LIBRARY="$bin/libsoak_stack.so" SOAK_STACK_TARGET="$bin/libkorvelCom.so" \
  SOAK_COUNTERS="$work/counts.txt" \
  "$bin/qs540-calibration" --headless --seconds "$seconds" --port COM2 --indicator-port COM3 \
  --logging >"$work/out.txt" 2>"$work/err.txt" &
program=$!

# Resident memory, about once a second: "seconds since the start kB".
started=$SECONDS
while kill -0 "$program" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$program/status" 2>/dev/null || true)
  [ -n "$rss" ] && echo "$((SECONDS - started)) $rss" >>"$work/rss.txt"
  sleep 1
done
status=0
wait "$program" || status=$?

kill -TERM "${pids[0]}"
wait "${pids[0]}" || true

value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
count() { value "$1" "$work/counts.txt"; }

polls_accepted=$(count weight_reads_accepted)
polls_answered=$(count weight_reads_answered)
polls_failed=$(count weight_reads_failed)
lines_printed=$(grep -c . "$work/out.txt" || true)
lines_with_reference=$(grep -cP '^-?\d+\t *-?\d+\.\d$' "$work/out.txt" || true)
periodical_sent=$(count periodical_delivered)
periodical_handed=$(count periodical_accepted)
network_ms=$(count network_ms)
telegrams=$(value telegrams_whole "$work/telegrams.txt")
telegram_stray=$(value telegram_stray_bytes "$work/telegrams.txt")
expected_log=$(($(count transfer_calls) + $(count transfer_callbacks) + $(count stack_errors)))
logged=$(find "$work/tmp" -name "*.log" -type f -exec cat {} + 2>/dev/null | grep -c "^[0-9]" || true)
stack_errors=$(count stack_errors)
# Memory after warm-up: the first sample past it, and the highest one after it.
rss_warm=$(awk -v w="$warmup_s" '$1 >= w {print $2; exit}' "$work/rss.txt")
rss_peak=$(awk -v w="$warmup_s" '$1 >= w && $2 > m {m = $2} END {print m}' "$work/rss.txt")
rss_growth=$((rss_peak - rss_warm))

failures=0
check() {  # check DESCRIPTION CONDITION...
  local what="$1"
  shift
  if "$@"; then echo "  ok    $what"; else echo "  FAIL  $what"; failures=$((failures + 1)); fi
}

echo "soak: $minutes min, network time ${network_ms} ms, program exit $status"
echo "  weight polls: $polls_accepted accepted, $polls_answered answered, $polls_failed failed, $lines_printed lines printed ($lines_with_reference with the reference)"
echo "  periodical weights: $periodical_sent sent by the scale, $periodical_handed handed to the legal display"
echo "  telegrams: $telegrams whole, $telegram_stray stray bytes"
echo "  log: $logged lines in the file, $expected_log transfers and stack errors ($stack_errors stack warnings)"
echo "  resident memory: ${rss_warm} kB after ${warmup_s} s warm-up, peak ${rss_peak} kB after it, growth ${rss_growth} kB"
check "the program ran its time and ended with 0" test "$status" -eq 0
check "at least one poll a second" test "$polls_answered" -ge $((seconds - 5))
check "no poll failed" test "$polls_failed" -eq 0
check "every poll answered but the last in flight" test $((polls_accepted - polls_answered)) -le 1
check "every answer printed" test "$lines_printed" -eq "$polls_answered"
check "every line after the first carries the reference reading" test "$lines_with_reference" -ge $((lines_printed - 1))
check "the scale sent periodical weights at its rate" test "$periodical_sent" -ge $(((network_ms - 1000) / periodical_ms * 9 / 10))
check "every periodical weight handed to the legal display" test "$periodical_handed" -eq "$periodical_sent"
check "every printed weight sent as a whole telegram" test "$telegrams" -eq "$lines_printed"
check "no stray telegram bytes" test "$telegram_stray" -eq 0
check "every transfer and stack error logged in the file" test "$logged" -eq "$expected_log"
check "resident memory flat after warm-up (growth under 1024 kB)" test "$rss_growth" -lt 1024
if [ -n "${SOAK_RESULTS:-}" ]; then
  cp "$work/rss.txt" "$SOAK_RESULTS.rss"
  cat >"$SOAK_RESULTS" <<RESULTS
minutes $minutes
network_ms $network_ms
exit_status $status
polls_accepted $polls_accepted
polls_answered $polls_answered
polls_failed $polls_failed
lines_printed $lines_printed
lines_with_reference $lines_with_reference
periodical_sent $periodical_sent
periodical_handed $periodical_handed
telegrams_whole $telegrams
telegram_stray_bytes $telegram_stray
log_lines $logged
log_expected $expected_log
stack_warnings $stack_errors
rss_warm_kb $rss_warm
rss_peak_kb $rss_peak
rss_growth_kb $rss_growth
failures $failures
RESULTS
fi
[ "$failures" -eq 0 ] && echo "soak: passed" || echo "soak: $failures checks failed"
exit $((failures > 0))
