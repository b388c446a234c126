#!/usr/bin/env bash
# Creates database NAME in the private cluster at DIR with the plant schema, the server
# routines and (unless --no-demo) the demo slaughter and production day. An existing NAME is
# dropped first.
#   db-create.sh DIR NAME [--no-demo]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
dir=${1:?usage: db-create.sh DIR NAME [--no-demo]}
name=${2:?usage: db-create.sh DIR NAME [--no-demo]}
demo=1; [ "${3:-}" = "--no-demo" ] && demo=0

admin=$("$here/pg-cluster.sh" conninfo "$dir")
psql_admin() { psql "$admin" -X -q -v ON_ERROR_STOP=1 "$@"; }

psql_admin -c "DROP DATABASE IF EXISTS \"$name\" WITH (FORCE)" >/dev/null
psql_admin -c "CREATE DATABASE \"$name\" ENCODING 'UTF8' TEMPLATE template0" >/dev/null
# Roles are cluster-wide; roles.sql creates what is missing and leaves the rest.
psql_admin -f "$root/db/roles.sql" -f "$root/db/demo-roles.sql" >/dev/null
db_conn="${admin/dbname=postgres/dbname=$name}"
# Deployment settings (secrets in the clear: the role password, service passwords) reach
# the SQL files as environment variables (psql \getenv); values already in the environment win.
settings=${KARVO_DB_SETTINGS:-$root/db/demo-settings.env}
if [ -f "$settings" ]; then
    while IFS='=' read -r key value; do
        case "$key" in KARVO_[A-Z0-9_]*) [ -n "${!key:-}" ] || export "$key=$value" ;; esac
    done <"$settings"
fi
files=("$root/db/schema.sql" "$root/db/routines.sql")
[ $demo = 1 ] && files+=("$root/db/demo.sql" "$root/db/demo-production.sql")
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    psql "$db_conn" -X -q -v ON_ERROR_STOP=1 -f "$f" >/dev/null
done
# A new database already has every upgrade's change (tools/karvo-db-upgrade): record them all.
versions="(1, 'first plant schema')"
for f in "$root"/db/upgrades/[0-9][0-9][0-9][0-9]-*.sql; do
    [ -e "$f" ] || continue
    n=$(basename "$f" .sql)
    versions+=", ($((10#${n:0:4})), '$n')"
done
psql "$db_conn" -X -q -v ON_ERROR_STOP=1 -1 -f "$root/db/schema-version.sql" \
    -c "INSERT INTO karvo.schema_version (version, description) VALUES $versions" >/dev/null
