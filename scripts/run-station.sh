#!/usr/bin/env bash
# Runs the DIF weighing station on the demo database: installs what is missing, builds,
# starts a private PostgreSQL cluster with today's demo slaughter day and opens the station
# for workstation DEMO-DIF. Without a display the station runs offscreen.
#   scripts/run-station.sh [karvo-host options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVO_BUILD_TESTS=OFF -DKARVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target karvo-host pesagemdif

pgdir="$root/$build/pg"
scripts/pg-cluster.sh start "$pgdir" 54330
scripts/db-create.sh "$pgdir" karvo
trap 'scripts/pg-cluster.sh stop "$pgdir"' EXIT

# Deployment settings of the demo (role password, service credentials).
set -a; . db/demo-settings.env; set +a
export ClientName=${ClientName:-DEMO-DIF}
conninfo="$(scripts/pg-cluster.sh conninfo "$pgdir" | sed 's/user=postgres dbname=postgres/user=karvo_op dbname=karvo/')"
echo "station: database $conninfo, workstation $ClientName"
"$build/karvo-host" --conninfo "$conninfo" --company 1 --language 1 "$@"
