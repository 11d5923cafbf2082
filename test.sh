#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless.
# Usage: ./test.sh [preset]   (default: "default"; "asan" for the address + undefined-behaviour
# sanitizers, "tsan" for the thread sanitizer)
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-default}"

./scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j "$(nproc)"
