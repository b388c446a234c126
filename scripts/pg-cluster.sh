#!/usr/bin/env bash
# A private PostgreSQL 15 cluster: its own data folder and unix socket, no TCP listener,
# never the system cluster.
#   pg-cluster.sh start DIR [PORT]   create (first time) and start; prints nothing on success
#                                    (KARVO_PG_DURABLE=1: fsync and synchronous commit on)
#   pg-cluster.sh stop DIR           stop if running
#   pg-cluster.sh conninfo DIR       print the libpq connection string of the admin role
set -euo pipefail

PGBIN=${KARVO_PGBIN:-/usr/lib/postgresql/15/bin}
cmd=${1:?usage: pg-cluster.sh start|stop|conninfo DIR [PORT]}
dir=${2:?usage: pg-cluster.sh start|stop|conninfo DIR [PORT]}
port=${3:-54329}

# initdb refuses root: when we are root the cluster belongs to the postgres user.
as_owner() {
    if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# The cluster lives in DIR when its owner can reach it and the socket path fits a unix
# socket address; otherwise in a folder under /tmp that DIR links to.
resolve_dir() {
    if [ -L "$dir" ] || [ -d "$dir/data" ]; then
        readlink -f "$dir"; return
    fi
    mkdir -p "$dir"
    local real; real=$(readlink -f "$dir")
    if [ ${#real} -gt 80 ] || ! as_owner test -x "$real" 2>/dev/null || ! as_owner test -w "$real" 2>/dev/null; then
        if [ "$(id -u)" = 0 ] && as_owner test -x "$real" 2>/dev/null && [ ${#real} -le 80 ]; then
            chown postgres:postgres "$real"; echo "$real"; return
        fi
        rmdir "$dir" 2>/dev/null || true
        local tmp; tmp=$(mktemp -d /tmp/karvo-pg.XXXXXX)
        chmod 755 "$tmp"
        [ "$(id -u)" = 0 ] && chown postgres:postgres "$tmp"
        ln -sfn "$tmp" "$dir"
        echo "$tmp"; return
    fi
    echo "$real"
}

case "$cmd" in
start)
    real=$(resolve_dir)
    if [ ! -f "$real/data/PG_VERSION" ]; then
        as_owner mkdir -p "$real/data" "$real/run"
        as_owner "$PGBIN/initdb" -D "$real/data" -U postgres --auth=trust -E UTF8 \
            --locale=C.UTF-8 >"$real/initdb.log" 2>&1 || { cat "$real/initdb.log" >&2; exit 1; }
    fi
    as_owner mkdir -p "$real/run"
    echo "$port" >"$dir/port" 2>/dev/null || as_owner sh -c "echo $port >'$real/port'"
    if as_owner "$PGBIN/pg_ctl" -D "$real/data" status >/dev/null 2>&1; then
        exit 0
    fi
    # Tests and benchmarks trade durability for speed; KARVO_PG_DURABLE=1 runs the cluster as a
    # plant runs its server (every commit flushed to disk).
    speed="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    [ "${KARVO_PG_DURABLE:-0}" = 1 ] && speed=""
    as_owner "$PGBIN/pg_ctl" -D "$real/data" -l "$real/server.log" -w -t 60 \
        -o "-k $real/run -p $port -c listen_addresses='' $speed -c max_connections=200" \
        start >/dev/null || { tail -n 30 "$real/server.log" >&2; exit 1; }
    ;;
stop)
    [ -e "$dir" ] || exit 0
    real=$(readlink -f "$dir")
    if [ -f "$real/data/PG_VERSION" ] && as_owner "$PGBIN/pg_ctl" -D "$real/data" status >/dev/null 2>&1; then
        as_owner "$PGBIN/pg_ctl" -D "$real/data" -m fast -w stop >/dev/null
    fi
    ;;
conninfo)
    real=$(readlink -f "$dir")
    p=$(cat "$real/port" 2>/dev/null || cat "$dir/port" 2>/dev/null || echo "$port")
    echo "host=$real/run port=$p user=postgres dbname=postgres"
    ;;
*)
    echo "usage: pg-cluster.sh start|stop|conninfo DIR [PORT]" >&2; exit 2 ;;
esac
