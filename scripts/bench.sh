#!/usr/bin/env bash
# Builds the benchmarks and runs them against a private cluster with the demo database;
# each prints its own figures.
#   scripts/bench.sh [name-filter]
# KARVO_BENCH_PG_PORT picks the private cluster's port (default 54331), KARVO_BENCH_JOBS the
# build's parallel jobs (default: the processors this process may use), KARVO_BENCH_ARGS the
# arguments given to each benchmark run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${KARVO_BENCH_JOBS:-$(nproc)}"
# KARVO_BENCH_DURABLE=1: a cluster of its own with fsync and synchronous commit on, as a plant
# runs its server.
pgdir="$root/$build/pg"
if [ "${KARVO_BENCH_DURABLE:-0}" = 1 ]; then
    pgdir="$root/$build/pg-durable"
    export KARVO_PG_DURABLE=1
fi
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
    # shellcheck disable=SC2086
    "$exe" ${KARVO_BENCH_ARGS:-}
done
