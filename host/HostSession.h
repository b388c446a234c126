#pragma once

#include "HostOptions.h"

#include <libpq-fe.h>

// Leaves the host's connection parameters in its own session, as the module expects them:
// one "*BDE*<name>" row per parameter. The password is never written there.
bool writeSessionRows(PGconn *conn, const HostOptions &options, QString &error);
