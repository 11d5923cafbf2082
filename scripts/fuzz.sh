#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang with address and undefined-behaviour
# sanitizers) and runs each for a bounded time, starting from its committed seed corpus.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Prints one summary line per target; a failing property or sanitizer report stops the run with
# the input that caused it in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(dispatch indicator scenario texts)

./scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# The leak suppressions and the two frames per allocation that keep them exact (tests/lsan/lsan.supp).
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan/lsan.supp"
export ASAN_OPTIONS="malloc_context_size=2"
artifacts="$PWD/build-fuzz/artifacts"
mkdir -p "$artifacts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for target in "${targets[@]}"; do
  seeds="tests/fuzz/corpus/$target"
  corpus="$work/$target"
  mkdir -p "$corpus"
  cp "$seeds"/* "$corpus"/
  args=(-max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 -print_final_stats=1
        -artifact_prefix="$artifacts/$target-")
  [ -f "tests/fuzz/$target.dict" ] && args+=(-dict="tests/fuzz/$target.dict")
  extra=()
  case "$target" in
    # Long enough for a line past the splitter's limit of 1024 characters.
    indicator) args+=(-max_len=4096) ;;
    # The shipped scenarios are seeds too; memory must stay small for any text.
    scenario) args+=(-max_len=16384 -rss_limit_mb=512 -malloc_limit_mb=256)
              extra=(sim/korvelcom/scenarios) ;;
  esac
  log="$work/$target.log"
  status=0
  "build-fuzz/bin/fuzz_$target" "${args[@]}" "$corpus" "${extra[@]}" >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz $target: FAILED after ${runs:-?} executions (exit $status); input in $artifacts" >&2
    exit 1
  fi
  echo "fuzz $target: ${runs:-?} executions in ${seconds} s, corpus $(ls "$corpus" | wc -l) inputs, no failure"
done
