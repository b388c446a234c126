/*
 * Gives a test a PostgreSQL database of its own: the constructor clones karvo_template under a
 * unique name and the destructor drops the clone. Set-up, removal, exec() and scalar() go through
 * runAdmin(), which opens a superuser connection for one call and turns errors into exceptions.
 * Code under test connects as the operator through conninfo() instead, and that session must then
 * pass the application secret. The object keeps just the database name, so no connection is held
 * between calls.
 */
#include "support/TestDatabase.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

namespace karvo::test {

namespace {

// Numbers the databases of one process; with the process id this gives names such as
// karvo_t_4711_0 and karvo_t_4711_1, so test programs running side by side on the cluster do not
// collide.
QAtomicInt g_counter;

QString clusterDir()
{
    const QByteArray dir = qgetenv("KARVO_PG_DIR");
    if (dir.isEmpty())
        throw std::runtime_error("KARVO_PG_DIR is not set: run the test through ctest");
    // libpq takes a host that begins with a slash as a socket folder, so the path has to be
    // absolute.
    return QFileInfo(QString::fromLocal8Bit(dir)).canonicalFilePath();
}

struct Result
{
    PGresult *res;
    ~Result() { PQclear(res); }
};

void runAdmin(const QString &database, const QString &sql, QVariant *first = nullptr)
{
    PGconn *conn = PQconnectdb(TestDatabase::clusterConninfo(database).toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        // The text belongs to the connection, so it is copied before PQfinish frees it.
        const std::string msg = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot reach the test cluster: " + msg);
    }
    // The result is cleared when r leaves scope, after PQfinish; libpq keeps results valid without
    // their connection.
    Result r{PQexec(conn, sql.toUtf8().constData())};
    const auto status = PQresultStatus(r.res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string msg = PQresultErrorMessage(r.res);
        PQfinish(conn);
        throw std::runtime_error("admin statement failed: " + msg + "\n" + sql.toStdString());
    }
    if (first) {
        *first = (status == PGRES_TUPLES_OK && PQntuples(r.res) > 0 && !PQgetisnull(r.res, 0, 0))
                     ? QVariant(QString::fromUtf8(PQgetvalue(r.res, 0, 0)))
                     : QVariant();
    }
    PQfinish(conn);
}

} // namespace

QString TestDatabase::clusterConninfo(const QString &database)
{
    const QString port = QString::fromLocal8Bit(qgetenv("KARVO_PG_PORT"));
    return QStringLiteral("host=%1/run port=%2 user=postgres dbname=%3")
        .arg(clusterDir(), port.isEmpty() ? QStringLiteral("54329") : port, database);
}

TestDatabase::TestDatabase()
    : m_name(QStringLiteral("karvo_t_%1_%2").arg(getpid()).arg(g_counter.fetchAndAddRelaxed(1)))
{
    // Issued from the postgres database, because CREATE DATABASE fails while another session is
    // connected to the template.
    runAdmin(QStringLiteral("postgres"),
             QStringLiteral("CREATE DATABASE %1 TEMPLATE karvo_template").arg(m_name));
}

TestDatabase::~TestDatabase()
{
    // An exception leaving a destructor would end the whole test program, so a failed drop becomes
    // a test failure. FORCE ends sessions the test left open, which would otherwise block the
    // drop.
    try {
        runAdmin(QStringLiteral("postgres"),
                 QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
    }
}

QString TestDatabase::conninfo() const
{
    return clusterConninfo(m_name).replace(QStringLiteral("user=postgres"), QStringLiteral("user=karvo_op"));
}

QString TestDatabase::adminConninfo() const
{
    return clusterConninfo(m_name);
}

PGconn *TestDatabase::connectRaw() const
{
    PGconn *conn = PQconnectdb(conninfo().toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot connect as operator: " << PQerrorMessage(conn);
        // The failed connection is still returned and still has to be released with PQfinish.
        return conn;
    }
    enableApplication(conn);
    return conn;
}

QString TestDatabase::applicationSecret()
{
    const QString fromEnv = qEnvironmentVariable("KARVO_ROLE_PASSWORD");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QFile settings(qEnvironmentVariable("KARVO_SOURCE_ROOT") + QStringLiteral("/db/demo-settings.env"));
    if (!settings.open(QIODevice::ReadOnly))
        throw std::runtime_error("db/demo-settings.env not found: run the test through ctest");
    // sizeof counts the closing NUL, hence the minus 1: 21 - 1 skips the 20 characters up to and
    // including the equals sign.
    for (const QByteArray &line : settings.readAll().split('\n'))
        if (line.startsWith("KARVO_ROLE_PASSWORD="))
            return QString::fromUtf8(line.mid(int(sizeof "KARVO_ROLE_PASSWORD=") - 1).trimmed());
    throw std::runtime_error("db/demo-settings.env holds no KARVO_ROLE_PASSWORD");
}

void TestDatabase::enableApplication(PGconn *conn)
{
    const QByteArray secret = applicationSecret().toUtf8();
    // Points into secret, which must outlive the call.
    const char *values[1] = {secret.constData()};
    Result r{PQexecParams(conn, "select karvo.habilita_role_aplicacao($1)", 1, nullptr, values, nullptr, nullptr, 0)};
    if (PQresultStatus(r.res) != PGRES_TUPLES_OK)
        ADD_FAILURE() << "the server refused the application secret: " << PQresultErrorMessage(r.res);
}

void TestDatabase::enableApplicationOrThrow(PGconn *conn)
{
    const QByteArray secret = applicationSecret().toUtf8();
    const char *values[1] = {secret.constData()};
    Result r{PQexecParams(conn, "select karvo.habilita_role_aplicacao($1)", 1, nullptr, values, nullptr, nullptr, 0)};
    if (PQresultStatus(r.res) != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string("the server refused the application secret: ") + PQresultErrorMessage(r.res));
}

void TestDatabase::exec(const QString &sql) const
{
    runAdmin(m_name, sql);
}

QVariant TestDatabase::scalar(const QString &sql) const
{
    QVariant v;
    runAdmin(m_name, sql, &v);
    return v;
}

} // namespace karvo::test
