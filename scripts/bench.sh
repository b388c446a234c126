#!/usr/bin/env bash
# Builds the benchmarks and runs them against a private cluster with the demo database;
# each prints its own figures.
#   scripts/bench.sh [name-filter]
# KARVO_BENCH_PG_PORT picks the private cluster's port (default 54331), KARVO_BENCH_JOBS the
# build's parallel jobs (default: the processors this process may use).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${KARVO_BENCH_JOBS:-$(nproc)}"
pgdir="$root/$build/pg"
scripts/pg-cluster.sh start "$pgdir" "${KARVO_BENCH_PG_PORT:-54331}"
trap 'scripts/pg-cluster.sh stop "$pgdir"' EXIT
scripts/db-create.sh "$pgdir" karvo_bench
export KARVO_BENCH_CONNINFO="$(scripts/pg-cluster.sh conninfo "$pgdir" | sed 's/dbname=postgres/dbname=karvo_bench/')"
export KARVO_SOURCE_ROOT="$root"
filter=${1:-}
for exe in $(find "$build/bench" -type f -executable -name 'bench_*' | sort); do
    name=$(basename "$exe")
    [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
    echo "== $name"
    "$exe"
done
