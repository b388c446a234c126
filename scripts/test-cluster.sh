#!/usr/bin/env bash
# Starts the tests' private cluster and builds the template database karvo_template
# (schema, routines and demo day) that each test copies for itself.
#   test-cluster.sh start DIR PORT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${2:?}; port=${3:?}
"$here/pg-cluster.sh" stop "$dir" || true
"$here/pg-cluster.sh" start "$dir" "$port"
"$here/db-create.sh" "$dir" karvo_template
admin=$("$here/pg-cluster.sh" conninfo "$dir")
# Test databases are copies; drop the ones an earlier run left behind.
for db in $(psql "$admin" -X -At -c "select datname from pg_database where datname ~ '^karvo_t_[0-9]'"); do
    psql "$admin" -X -q -c "DROP DATABASE IF EXISTS \"$db\" WITH (FORCE)" >/dev/null
done
echo "cluster ready at $(readlink -f "$dir")"
