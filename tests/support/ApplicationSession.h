#pragma once

// Connections a test opens through the data-access layer, set up as the module sets up its own:
// the operator's login with the application role enabled by the demo secret.

#include "platform/db/Database.h"
#include "support/TestDatabase.h"

namespace karvo::test {

// Every connection (and reconnection) of database enables the application role.
inline void enableOnConnect(db::Database &database)
{
    database.afterConnect = [](db::Database &d) { TestDatabase::enableApplication(d.handle()); };
}

// Opens database as the plant operator with the application role enabled.
inline void openAsStation(db::Database &database, const TestDatabase &tdb)
{
    enableOnConnect(database);
    database.open(tdb.conninfo());
}

} // namespace karvo::test
