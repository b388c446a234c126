#pragma once

#include "HostOptions.h"

#include <libpq-fe.h>

// Leaves the host's connection parameters in its own session, as the module expects them:
// one "*BDE*<name>" row per parameter. The password is never written there.
bool writeSessionRows(PGconn *conn, const HostOptions &options, QString &error);

// Sets the host's own session up as the module sets up the connections it opens: the
// application role with the deployment's secret (when one is configured), national-language
// parameters and the company the station works for (--company). The module adopts this
// connection as it is and does not set it up again.
bool prepareSession(PGconn *conn, const HostOptions &options, QString &error);

// Refuses a plant schema older than the module needs, before anything is written to it (an old
// session table cannot take the rows); error names the upgrade command. Reads the version once
// the session is set up (the version table is the application role's to read).
bool checkSchemaVersion(PGconn *conn, QString &error);

// The first plant schema, from before the version table (and the application role's gate), told
// from the system catalog alone, which every login may read: checked before the set-up, which
// cannot work on it.
bool refuseFirstSchema(PGconn *conn, QString &error);
