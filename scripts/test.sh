#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test; then builds
# again with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more.
#   scripts/test.sh [--no-sanitize]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=${KARVO_JOBS:-$(nproc)}  # KARVO_JOBS: fewer on a shared machine
run_suite() {
    local build=$1; shift
    cmake -S . -B "$build" -G Ninja -DKARVO_WERROR=ON "$@" >/dev/null
    cmake --build "$build" -j "$jobs"
    (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${1:-}" != "--no-sanitize" ]; then
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # The production hour runs in full above; under the sanitizers a shorter hour covers the
    # same paths.
    export KARVO_E2E_HALVES=${KARVO_E2E_HALVES:-60}
    # The same for the station killed at seeded points: the full run has 24 of them.
    export KARVO_KILL_POINTS=${KARVO_KILL_POINTS:-8}
    run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKARVO_SANITIZE=ON -DKARVO_BUILD_BENCH=OFF
fi
