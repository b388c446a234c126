/*
 * Readies the database connection that the host hands to the module, in steps that leave a message
 * in error when they stop the start. The steps depend on their order: refuseFirstSchema looks at
 * the connection before anything is set on it, prepareSession sets it up, checkSchemaVersion reads
 * the version, and writeSessionRows comes last. A true result from refuseFirstSchema means stop,
 * while true from the other three means go on. The connection stays the caller's to close.
 */
#include "HostSession.h"

#include "module/ApplicationRole.h"
#include "module/SchemaVersion.h"

#include "platform/db/Database.h"

#include <QByteArray>
#include <QList>
#include <QPair>

bool writeSessionRows(PGconn *conn, const HostOptions &options, QString &error)
{
    // With host db1, port 5432 and database plant, the first row's value is db1:5432/plant.
    const QList<QPair<QByteArray, QByteArray>> rows{
        {"SERVER NAME", QByteArray(PQhost(conn)) + ':' + PQport(conn) + '/' + PQdb(conn)},
        {"USER NAME", PQuser(conn)},
        {"DEFAULT COMPANY", QByteArray::number(options.company)},
        {"LANGUAGE", QByteArray::number(options.language)},
    };
    // The rows are numbered 1 to 4 in list order, and LeParametrosSessaoBDE sorts by that number,
    // so reordering the list reorders the lines it returns.
    int order = 1;
    for (const auto &row : rows) {
        const QByteArray name = "*BDE*" + row.first;
        const QByteArray n = QByteArray::number(order++);
        const char *values[3] = {name.constData(), n.constData(), row.second.constData()};
        PGresult *res = PQexecParams(conn,
                                     "insert into karvo.karvo_session (name, n_value, c_value) values ($1, $2::numeric, $3)",
                                     3, nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        // The message belongs to the result, so it is copied before PQclear frees it.
        if (!ok)
            error = QString::fromUtf8(PQresultErrorMessage(res)).simplified();
        PQclear(res);
        if (!ok)
            return false;
    }
    return true;
}

bool prepareSession(PGconn *conn, const HostOptions &options, QString &error)
{
    // Accepts only a command that returns no rows; a SELECT would count as a failure here. The
    // result is freed either way.
    auto ok = [&](PGresult *res) {
        const bool done = PQresultStatus(res) == PGRES_COMMAND_OK;
        if (!done)
            error = QString::fromUtf8(PQresultErrorMessage(res)).simplified();
        PQclear(res);
        return done;
    };
    if (!ApplicationRole::enable(conn, error))
        return false;
    if (!ok(PQexec(conn, "CALL karvo.set_nls_parameters()")))
        return false;
    const QByteArray company = QByteArray::number(options.company);
    const char *values[1] = {company.constData()};
    return ok(PQexecParams(conn, "CALL pkg_karvo.set_empresa($1::numeric)", 1, nullptr, values, nullptr, nullptr, 0));
}

bool checkSchemaVersion(PGconn *conn, QString &error)
{
    karvo::db::Database db(QString{});
    db.adopt(conn);
    bool ok = false;
    try {
        SchemaVersion::requireCurrent(db);
        ok = true;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    db.close(); // the host's handle is only forgotten
    return ok;
}

bool refuseFirstSchema(PGconn *conn, QString &error)
{
    PGresult *res = PQexec(conn, "SELECT bool_or(n.nspname = 'karvo_pcp' AND c.relname = 'parametro_balanca'), "
                                 "bool_or(n.nspname = 'karvo' AND c.relname = 'schema_version') "
                                 "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE n.nspname IN ('karvo', 'karvo_pcp')");
    // With neither table present the aggregates are null, which libpq returns as empty text, so
    // the answer is false. A failed query also gives false, and the start goes on to
    // prepareSession.
    const bool first = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1 &&
                       qstrcmp(PQgetvalue(res, 0, 0), "t") == 0 && qstrcmp(PQgetvalue(res, 0, 1), "t") != 0;
    PQclear(res);
    if (first)
        error = SchemaVersion::outdatedMessage(1);
    return first;
}
