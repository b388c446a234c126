#!/usr/bin/env bash
# Runs the station, data-access and end-to-end tests under ThreadSanitizer and prints the
# reports grouped, those with a frame of ours first.
#   scripts/tsan.sh [ctest -R pattern]
# Debian's Qt is not built with ThreadSanitizer: tools/tsan/qt_tsan_shim.cpp (preloaded) tells
# it of Qt's hand-offs between threads, so that only races of ours and Qt's own noise remain
# (the latter marked LIBONLY). KARVO_JOBS: parallel jobs (default 6).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=${KARVO_JOBS:-6}
build=build/tsan
pattern=${1:-'test_station|test_db|e2e|Station|DbFixture|Fault|Workflow|Lent|Registration|Reversal|Database'}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVO_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j "$jobs"
shim="$root/$build/libqt_tsan_shim.so"
g++ -std=c++20 -fPIC -shared -O1 -fsanitize=thread $(pkg-config --cflags Qt6Core) \
    -Wl,--version-script=tools/tsan/shim.map tools/tsan/qt_tsan_shim.cpp $(pkg-config --libs Qt6Core) -ldl -o "$shim"
logs="$root/$build/tsan-logs"
rm -rf "$logs" && mkdir -p "$logs"
status=0
(cd "$build" && LD_PRELOAD="$shim" \
    TSAN_OPTIONS="log_path=$logs/tsan exitcode=0 die_after_fork=0 io_sync=0 history_size=5 second_deadlock_stack=1" \
    ctest -j "$jobs" --timeout 600 -R "$pattern" -E 'deploy|KilledStation' --output-on-failure) || status=$?
PROJECT_ROOT="$root" python3 tools/tsan/dedup.py "$logs"
exit $status
