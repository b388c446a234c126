/*
 * Calls the database function that enables the role, with the secret bound as a parameter so that
 * its text is not parsed as SQL. It runs directly on a raw connection or from a database's connect
 * hook, where a refusal becomes an exception.
 */
#include "module/ApplicationRole.h"

#include "module/ModuleSettings.h"

#include "platform/db/Database.h"

#include <libpq-fe.h>

namespace ApplicationRole {

bool enable(PGconn *conn, QString &error)
{
    const QByteArray secret = ModuleSettings::rolePassword().toUtf8();
    if (secret.isEmpty())
        return true;
    const char *values[1] = {secret.constData()};
    PGresult *res = PQexecParams(conn, "SELECT karvo.habilita_role_aplicacao($1)", 1, nullptr, values, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK;
    // The message belongs to res, so it is copied before PQclear frees it.
    if (!ok)
        error = QString::fromUtf8(PQresultErrorMessage(res)).simplified();
    PQclear(res);
    return ok;
}

void enableOnConnect(karvo::db::Database &database)
{
    database.afterConnect = [](karvo::db::Database &db) {
        QString refused;
        if (!enable(db.handle(), refused))
            throw karvo::db::DatabaseError(refused);
    };
}

} // namespace ApplicationRole
