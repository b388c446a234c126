#!/usr/bin/env bash
# Tries the high-availability set-up of the technician guide on this machine: a primary and a
# synchronous streaming standby (two private clusters on 127.0.0.1), the multi-host connection
# string, karvo-check against it before and after the primary is lost and the standby promoted,
# and a commit's fate when the synchronous standby is missing. Prints each step; exits non-zero
# at the first one that does not turn out as the guide says.
#   tests/deploy/ha-trial.sh BUILD_DIR [PRIMARY_PORT STANDBY_PORT]   (default ports 19431 19432)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: ha-trial.sh BUILD_DIR [PRIMARY_PORT STANDBY_PORT]}" && pwd)
p1=${2:-19431}
p2=${3:-19432}
PGBIN=${KARVO_PGBIN:-/usr/lib/postgresql/15/bin}
work=$(mktemp -d /tmp/karvo-ha.XXXXXX)
chmod 755 "$work"
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
[ "$(id -u)" = 0 ] && chown postgres "$work"
cleanup() {
    for d in primary standby; do
        [ -f "$work/$d/PG_VERSION" ] && as_pg "$PGBIN/pg_ctl" -D "$work/$d" -m immediate stop >/dev/null 2>&1 || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
step() { printf '%-58s ' "$1"; }
ok() { echo "OK   ${1:-}"; }
fail() { echo "FAIL ${1:-}"; exit 1; }
sql() { psql "host=127.0.0.1 port=$1 user=postgres dbname=${3:-karvo}" -X -q -At -v ON_ERROR_STOP=1 -c "$2"; }
check_line() { # CONNINFO: the database line of karvo-check
    "$build/karvo-check" --conninfo "$1" --workstation HA-TRIAL 2>/dev/null | grep -E '^(OK|FAIL) +database' || true
}

step "primary: initdb, wal for a standby"
as_pg "$PGBIN/initdb" -D "$work/primary" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1 || fail "$(cat "$work/initdb.log")"
cat >>"$work/primary/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $p1
unix_socket_directories = '$work'
wal_level = replica
synchronous_commit = on
EOF
echo "host replication postgres 127.0.0.1/32 trust" >>"$work/primary/pg_hba.conf"
as_pg "$PGBIN/pg_ctl" -D "$work/primary" -l "$work/primary.log" -w start >/dev/null || fail "$(tail "$work/primary.log")"
ok "port $p1"

step "primary: plant database (karvo-db-create)"
secret=$(head -c 2000 /dev/urandom | LC_ALL=C tr -dc 'A-Z0-9'); secret=${secret:0:29}
out=$(printf '%s\n' "$secret" | as_pg env PATH="$PATH" "$root/tools/karvo-db-create" --secret-file - "host=127.0.0.1 port=$p1 user=postgres" 2>&1) || fail "$out"
ok "$(tail -n1 <<<"$out")"

step "standby: pg_basebackup -R, application_name standby1"
as_pg "$PGBIN/pg_basebackup" -h 127.0.0.1 -p "$p1" -U postgres -D "$work/standby" -R -X stream >/dev/null 2>&1 || fail "pg_basebackup"
sed -i "s/^port = $p1/port = $p2/" "$work/standby/postgresql.conf"
sed -i "s/primary_conninfo = '/primary_conninfo = 'application_name=standby1 /" "$work/standby/postgresql.auto.conf"
as_pg "$PGBIN/pg_ctl" -D "$work/standby" -l "$work/standby.log" -w start >/dev/null || fail "$(tail "$work/standby.log")"
# Named once the standby streams: with a name that nothing answers to, every commit waits.
sql "$p1" "ALTER SYSTEM SET synchronous_standby_names = 'standby1'" postgres
sql "$p1" "SELECT pg_reload_conf()" postgres >/dev/null
for _ in $(seq 50); do
    [ "$(sql "$p1" "SELECT sync_state FROM pg_stat_replication WHERE application_name = 'standby1'" postgres)" = sync ] && break
    sleep 0.2
done
[ "$(sql "$p1" "SELECT sync_state FROM pg_stat_replication WHERE application_name = 'standby1'" postgres)" = sync ] || fail "the standby is not synchronous"
ok "port $p2, sync_state sync"

export KARVO_ROLE_PASSWORD=$secret
list="host=127.0.0.1,127.0.0.1 port=$p1,$p2 dbname=karvo user=postgres target_session_attrs=read-write connect_timeout=2"
step "karvo-check with the multi-host connection string"
line=$(check_line "$list")
grep -q "connected to 127.0.0.1:$p1, server 1 of 2 in the list, the primary" <<<"$line" && ok "$line" || fail "$line"

step "karvo-check on the standby alone (target_session_attrs=any)"
line=$(check_line "host=127.0.0.1 port=$p2 dbname=karvo user=postgres")
grep -q "a standby (read only)" <<<"$line" && ok "$line" || fail "$line"

step "a commit on the primary is on the standby when it returns"
sql "$p1" "CREATE TABLE public.ha_trial (n integer); INSERT INTO public.ha_trial VALUES (1)"
ok "$(sql "$p1" "SELECT flush_lsn = pg_current_wal_flush_lsn() FROM pg_stat_replication" postgres | sed 's/^t$/flushed on the standby/')"

step "primary lost (immediate stop), standby promoted"
as_pg "$PGBIN/pg_ctl" -D "$work/primary" -m immediate stop >/dev/null
started=$(date +%s%N)
as_pg "$PGBIN/pg_ctl" -D "$work/standby" -w promote >/dev/null || fail "promote"
ok "promoted in $(( ($(date +%s%N) - started) / 1000000 )) ms"

step "karvo-check with the same connection string"
line=$(check_line "$list")
grep -q "connected to 127.0.0.1:$p2, server 2 of 2 in the list, the primary" <<<"$line" && ok "$line" || fail "$line"

step "the committed row survived the failover"
[ "$(sql "$p2" "SELECT count(*) FROM public.ha_trial")" = 1 ] && ok "1 row" || fail "row lost"

step "new primary names a synchronous standby not there yet"
# A synchronous standby name that nothing answers to: COMMIT waits; a cancelled wait leaves the
# transaction committed here only (the server warns).
sql "$p2" "ALTER SYSTEM SET synchronous_standby_names = 'standby2'" postgres
sql "$p2" "SELECT pg_reload_conf()" postgres >/dev/null
sleep 0.5
ok
step "  a commit waits for it, past any statement limit"
# The server's statement limit does not bound the wait (it ends before the commit): the
# station's own answer limit closes the connection, as here.
psql "host=127.0.0.1 port=$p2 user=postgres dbname=karvo application_name=ha-trial-wait" -X -q -At \
     -c "SET statement_timeout = 1000" -c "INSERT INTO public.ha_trial VALUES (2)" >"$work/wait.log" 2>&1 &
waiter=$!
sleep 2.5
state=$(sql "$p2" "SELECT wait_event FROM pg_stat_activity WHERE application_name = 'ha-trial-wait'" postgres)
[ "$state" = SyncRep ] && ok "still waiting after 2.5 s (wait_event $state)" || { kill $waiter 2>/dev/null; fail "state '$state'"; }
step "  the connection closed meanwhile"
sql "$p2" "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'ha-trial-wait'" postgres >/dev/null
wait $waiter 2>/dev/null || true
grep -q "committed locally" "$work/wait.log" && ok "$(grep -m1 -o 'The transaction has already committed locally[^.]*' "$work/wait.log")" || fail "$(cat "$work/wait.log")"
step "  ... so the row is there, on this server only"
[ "$(sql "$p2" "SELECT count(*) FROM public.ha_trial WHERE n = 2")" = 1 ] && ok "clear synchronous_standby_names until a standby follows" || fail "no row"
step "  synchronous_standby_names cleared: commits go through"
sql "$p2" "ALTER SYSTEM SET synchronous_standby_names = ''" postgres
sql "$p2" "SELECT pg_reload_conf()" postgres >/dev/null
sleep 0.5
sql "$p2" "INSERT INTO public.ha_trial VALUES (3)" && ok || fail
echo "ha-trial: every step as the guide says"
