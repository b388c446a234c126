#pragma once

// Connections a test opens through the data-access layer, set up as the module sets up its own:
// the operator's login with the application role enabled by the demo secret.

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

namespace karvo::test {

// Every connection (and reconnection) of database enables the application role.
inline void enableOnConnect(db::Database &database)
{
    database.afterConnect = [](db::Database &d) { TestDatabase::enableApplication(d.handle()); };
}

// The set-up of a connection made from an existing session, as the module's: the application
// role enabled through the data-access layer, so that a connection lost meanwhile (a server
// restarting) fails the connection's job with a database error, as in the module, instead of
// failing the test from a worker's thread.
inline void setUpApplicationSession(db::Database &database)
{
    db::Query q(&database, QStringLiteral("SELECT karvo.habilita_role_aplicacao(:senha)"));
    q.paramByName(QStringLiteral("senha")).setAsString(TestDatabase::applicationSecret());
    q.execSql();
}

// Opens database as the plant operator with the application role enabled.
inline void openAsStation(db::Database &database, const TestDatabase &tdb)
{
    enableOnConnect(database);
    database.open(tdb.conninfo());
}

} // namespace karvo::test
