#!/usr/bin/env bash
# Runs the DIF weighing station on the demo database: installs what is missing, builds,
# starts a private PostgreSQL cluster with today's demo slaughter day, the scale, service and
# label printer simulators and the badge reader simulator, and opens the station for workstation
# DEMO-DIF.
#   scripts/run-station.sh [--fresh] [karvo-host options...]
# With a display (DISPLAY or WAYLAND_DISPLAY) the station's window opens and the simulators are
# driven by hand with tools/simctl. The demo database (build/run/pg, database karvo) is kept from
# one run to the next, with the weighings made on it; --fresh makes it anew with today's demo
# day. Without a display the station runs offscreen (the host options are not used):
# station-demo weighs a few halves by script on a database of its own made anew each time
# (karvo_scripted), saves pictures of the screen and the printed labels under build/run/, and
# the exit code says whether every half was registered, reported and printed.
# Everything started here is stopped on the way out (end, Ctrl-C or failure).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fresh=0
if [ "${1:-}" = "--fresh" ]; then fresh=1; shift; fi
bash scripts/setup.sh

build=build/run
display=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then display=1; fi
targets=(karvo-host pesagemdif)
[ $display = 1 ] || targets+=(station-demo)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVO_BUILD_TESTS=OFF -DKARVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${KARVO_JOBS:-$(nproc)}" --target "${targets[@]}"

logs="$root/$build/logs"      # simulator logs and pids
labels="$root/$build/labels"  # the label printer simulator's folder
demo="$root/$build/demo"      # pictures of the scripted demo
pgdir="$root/$build/pg"
mkdir -p "$logs" "$labels"

# Simulators left by a run that was killed outright hold the ports: stop them (only ours,
# by the pid recorded when they started).
for pidfile in "$logs"/*.pid; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    name=$(basename "$pidfile" .pid)
    if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "tools/$name.py"; then
        kill "$pid" 2>/dev/null || true
        sleep 0.3
    fi
    rm -f "$pidfile"
done

pids=()     # simulators
station=""  # karvo-host or station-demo
cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    for pid in $station "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $station "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -f "$logs"/*.pid
    scripts/pg-cluster.sh stop "$pgdir" || true
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# start NAME ARGS...: runs tools/NAME.py in the background and waits for its ready line.
start() {
    local name=$1; shift
    local log="$logs/$name.log"
    python3 "tools/$name.py" "$@" >"$log" 2>&1 </dev/null &
    local pid=$!
    pids+=("$pid")
    echo "$pid" >"$logs/$name.pid"
    for _ in $(seq 100); do
        if grep -q "^$name ready" "$log"; then
            echo "simulator: $(grep -m1 "^$name ready" "$log")  (log $log)"
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then break; fi
        sleep 0.1
    done
    echo "run-station: $name did not start (is its port taken?):" >&2
    tail -n 20 "$log" >&2
    return 1
}

scripts/pg-cluster.sh start "$pgdir" 54330
# The window's demo keeps its database (and the day's weighings); the scripted demo works on a
# database of its own, made anew, so that it always finds its halves waiting.
db=karvo
[ $display = 1 ] || { db=karvo_scripted; fresh=1; }
cluster="$(scripts/pg-cluster.sh conninfo "$pgdir")"
if [ $fresh = 1 ] || [ "$(psql "$cluster" -X -A -t -c "SELECT count(*) FROM pg_database WHERE datname = '$db'")" = 0 ]; then
    scripts/db-create.sh "$pgdir" "$db"
    echo "database: $db made anew with today's demo day"
else
    echo "database: $db kept from the last run, with its weighings ($0 --fresh makes it anew with today's demo day)"
fi
admin="${cluster/dbname=postgres/dbname=$db}"
conninfo="${cluster/user=postgres dbname=postgres/user=karvo_op dbname=$db}"
sql() { psql "$admin" -X -q -A -t -v ON_ERROR_STOP=1 -c "$1"; }
# The demo's labels go to the label printer simulator (raw TCP), which answers status queries.
sql "UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '127.0.0.1:9100;status=zpl' WHERE codigo_empresa = 1" >/dev/null

# The service accepts the account the demo's integration row holds and the company's tax number.
IFS='|' read -r user password <<<"$(sql "SELECT usuario, senha FROM karvo_mat.integracao_api WHERE nome = 'ECOTRACE'")"
cnpj=$(sql "SELECT regexp_replace(cgc, '[^0-9]', '', 'g') FROM karvo_fis.empresa WHERE codigo_empresa = 1")

rm -f "$labels"/job-*.prn
start scale_sim --tcp 9101 --control 9102 --no-stdin
start service_sim --port 8089 --control-port 8090 --email "$user" --password "$password" --cnpj "$cnpj"
start label_printer_sim --port 9100 --control 9103 --folder "$labels"
if [ $display = 1 ]; then
    # Badges are read by a serial reader on the badge simulator's pseudo-terminal (codes can
    # still be typed after switching the code field to manual entry).
    reader="$root/$build/badge-reader"
    start badge_sim --pty-link "$reader" --control 9104 --no-stdin
    sql "UPDATE karvo_pcp.parametro_balanca SET tipo_leitor = 'S', porta_leitor = '$reader', string_inicio_leitor = '',
             string_fim_leitor = E'\\r\\n' WHERE codigo_empresa = 1 AND estacao = 'DEMO-DIF'" >/dev/null
else
    sql "UPDATE karvo_pcp.parametro_balanca SET tipo_leitor = 'L' WHERE codigo_empresa = 1 AND estacao = 'DEMO-DIF'" >/dev/null
fi

# Deployment settings of the demo (role password, service credentials).
set -a; . db/demo-settings.env; set +a
export ClientName=${ClientName:-DEMO-DIF}
echo "station: database $conninfo, workstation $ClientName"

if [ $display = 1 ]; then
    cat <<EOF
Drive the simulators from another terminal while the station runs:
  tools/simctl scale load 245.5      a half on the scale (tools/simctl scale off takes it off)
  tools/simctl service error 500     the next report fails (tools/simctl service log: what it received)
  tools/simctl printer fail          the next label fails (tools/simctl printer ok)
  tools/simctl printer paused        the printer holds the labels (status line: em pausa)
  tools/simctl badge 1139XXXXXXXXA   the badge reader reads that code
Badges of the demo day: 1139XXXXXXXXA .. 1300XXXXXXXXB are waiting; 1001XXXXXXXXA is refused.
Labels are written to $labels/
EOF
    # The station runs as a child the script waits for, so that Ctrl-C or a signal to the
    # script stops everything at once.
    "$build/karvo-host" --conninfo "$conninfo" --company 1 --language 1 "$@" &
    station=$!
    rc=0
    wait "$station" || rc=$?
    station=""
    exit $rc
else
    echo "station: no display, weighing a few halves offscreen"
    rm -rf "$demo"
    started=$(date +%s)
    rc=0
    "$build/station-demo" --conninfo "$conninfo" --workstation "$ClientName" --company 1 \
        --scale-control 9102 --service-control 8090 --labels "$labels" --out "$demo" &
    station=$!
    wait "$station" || rc=$?
    station=""
    echo "station: scripted demo took $(( $(date +%s) - started )) s (exit code $rc)"
    echo "pictures: $demo/"
    echo "labels:   $labels/"
    echo "logs:     $logs/"
    exit $rc
fi
