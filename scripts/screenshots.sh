#!/usr/bin/env bash
# Pictures of the station in each of its states at 1920x1080 and at 1366x768, for the guides:
# a private cluster with the demo day, the scale, service and label printer simulators on free
# ports, and station-snapshot's tour at each size (offscreen). Writes the pictures and a table
# of the text heights measured on them (README.md) to the folder given (docs/screenshots).
#   scripts/screenshots.sh [FOLDER] [SIZE...]
# Everything started here is stopped on the way out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

out=$(readlink -f "${1:-docs/screenshots}")
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080 1366x768)

build=${KARVO_SHOTS_BUILD:-build/shots}  # a build tree of its own unless told
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVO_BUILD_TESTS=OFF -DKARVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target station-snapshot

logs="$root/$build/logs"
labels="$root/$build/labels"
pgdir="$root/$build/pg"
mkdir -p "$logs" "$labels" "$out"

pids=()
cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    scripts/pg-cluster.sh stop "$pgdir" || true
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# start NAME ARGS...: runs tools/NAME.py in the background; its ready line is left in READY.
READY=""
start() {
    local name=$1; shift
    local log="$logs/$name.log"
    python3 "tools/$name.py" "$@" >"$log" 2>&1 </dev/null &
    pids+=("$!")
    for _ in $(seq 100); do
        READY=$(grep -m1 "^$name ready" "$log" || true)
        [ -z "$READY" ] || return 0
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    echo "screenshots: $name did not start:" >&2
    tail -n 20 "$log" >&2
    return 1
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$READY"; }

scripts/pg-cluster.sh start "$pgdir" 54332
set -a; . db/demo-settings.env; set +a
for size in "${sizes[@]}"; do
    # Each size on a fresh copy of the demo day, so that both tours see the same halves.
    scripts/db-create.sh "$pgdir" karvo >/dev/null
    admin="$(scripts/pg-cluster.sh conninfo "$pgdir" | sed 's/dbname=postgres/dbname=karvo/')"
    conninfo="$(scripts/pg-cluster.sh conninfo "$pgdir" | sed 's/user=postgres dbname=postgres/user=karvo_op dbname=karvo/')"
    sql() { psql "$admin" -X -q -A -t -v ON_ERROR_STOP=1 -c "$1"; }
    IFS='|' read -r user password <<<"$(sql "SELECT usuario, senha FROM karvo_mat.integracao_api WHERE nome = 'ECOTRACE'")"
    cnpj=$(sql "SELECT regexp_replace(cgc, '[^0-9]', '', 'g') FROM karvo_fis.empresa WHERE codigo_empresa = 1")

    start scale_sim --tcp 0 --control 0 --no-stdin
    scale=$(field tcp); scale_control=$(field control)
    start service_sim --port 0 --control-port 0 --email "$user" --password "$password" --cnpj "$cnpj" --quiet
    service=$(field port)
    start label_printer_sim --port 0 --control 0 --folder "$labels"
    printer=$(field port)
    sql "UPDATE karvo_pcp.parametro_balanca_item SET ip_porta = $scale WHERE comunicacao = 'I'" >/dev/null
    sql "UPDATE karvo_mat.integracao_api SET url = 'http://127.0.0.1:$service'" >/dev/null
    sql "UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '127.0.0.1:$printer' WHERE codigo_empresa = 1" >/dev/null

    rm -f "$out"/station-"$size"-*.png
    QT_QPA_PLATFORM=offscreen ClientName=DEMO-DIF "$build/station-snapshot" --conninfo "$conninfo" \
        --workstation DEMO-DIF --tour "$out" --prefix "station-$size" --size "$size" \
        --scale-control "$scale_control" --admin-conninfo "$admin" >"$logs/heights-$size.md"
    cat "$logs/heights-$size.md"
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
done

{
    echo "# Pictures of the station"
    echo
    echo "Made by \`scripts/screenshots.sh\` (station-snapshot's tour on the demo day, offscreen, with the"
    echo "scale, service and label printer simulators). Heights are those of the first capital or digit"
    echo "of each text, measured on the pictures; the goals are 1/8 of the window's height for the net"
    echo "weight, 1/30 for the message line, the carcass header, the status line, the boxes and the mark"
    echo "of the half just recorded, 1/45 for the rows of the day's grid."
    for size in "${sizes[@]}"; do
        echo
        echo "## $size"
        echo
        cat "$logs/heights-$size.md"
    done
} >"$out/README.md"
echo "screenshots: $out"
