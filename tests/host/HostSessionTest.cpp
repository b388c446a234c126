// The host's own session as the module adopts it: the application role, the company and the
// parameter rows.

#include "HostSession.h"

#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <gtest/gtest.h>

namespace {

QString scalar(PGconn *conn, const char *sql)
{
    PGresult *r = PQexec(conn, sql);
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    const QString v = PQntuples(r) ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    return v;
}

// The operator's login as the host connects with it, before any set-up.
PGconn *connectOperator(const karvo::test::TestDatabase &tdb)
{
    PGconn *conn = PQconnectdb(tdb.conninfo().toUtf8().constData());
    EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    return conn;
}

TEST(HostSession, WorksForTheCompanyOfTheCommandLineAndLeavesItsRowsWithoutThePassword)
{
    karvo::test::TestDatabase tdb;
    PGconn *conn = connectOperator(tdb);
    HostOptions options;
    options.company = 2;
    options.language = 3;
    QString error;
    ASSERT_TRUE(prepareSession(conn, options, error)) << error;
    ASSERT_TRUE(writeSessionRows(conn, options, error)) << error;
    EXPECT_EQ(scalar(conn, "select pkg_karvo.get_empresa()"), QStringLiteral("2"));
    EXPECT_EQ(scalar(conn, "select string_agg(name || '=' || c_value, ';' order by n_value) from karvo.karvo_session"
                           " where name like '*BDE*%' and name <> '*BDE*SERVER NAME'"),
              QStringLiteral("*BDE*USER NAME=karvo_op;*BDE*DEFAULT COMPANY=2;*BDE*LANGUAGE=3"));
    EXPECT_EQ(scalar(conn, "select count(*) from karvo.karvo_session where c_value ilike '%password%'"), QStringLiteral("0"));
    PQfinish(conn);
}

// The host's session reaches the plant's tables only with the deployment's secret; with a wrong
// one or none the set-up fails and the host stops before it loads the module.
TEST(HostSession, TheApplicationRoleNeedsTheDeploymentsSecret)
{
    const QByteArray configured = qgetenv("KARVO_ROLE_PASSWORD");
    ASSERT_EQ(configured.size(), 29) << "the tests run with the demo deployment's secret";
    const struct
    {
        const char *name;
        QByteArray secret;
        bool enabled;
        const char *errorContains;
    } cases[] = {
        {"the deployment's secret", configured, true, ""},
        {"a wrong secret", QByteArray(29, 'W'), false, "Senha da role de aplicação inválida"},
        {"no secret", {}, false, "permission denied"},
    };
    karvo::test::TestDatabase tdb;
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        if (tc.secret.isEmpty())
            qunsetenv("KARVO_ROLE_PASSWORD");
        else
            qputenv("KARVO_ROLE_PASSWORD", tc.secret);
        PGconn *conn = connectOperator(tdb);
        HostOptions options;
        QString error;
        EXPECT_EQ(prepareSession(conn, options, error), tc.enabled) << error;
        EXPECT_TRUE(error.contains(QString::fromUtf8(tc.errorContains))) << error;
        EXPECT_FALSE(error.contains(QString::fromLatin1(configured)));
        EXPECT_EQ(scalar(conn, "select current_user"), tc.enabled ? QStringLiteral("karvo_user") : QStringLiteral("karvo_op"));
        EXPECT_EQ(writeSessionRows(conn, options, error), tc.enabled) << error;
        PQfinish(conn);
    }
    qputenv("KARVO_ROLE_PASSWORD", configured);
}

TEST(HostSession, ACompanyTheServerRefusesIsAnError)
{
    karvo::test::TestDatabase tdb;
    PGconn *conn = connectOperator(tdb);
    HostOptions options;
    options.company = -4;
    QString error;
    EXPECT_FALSE(prepareSession(conn, options, error));
    EXPECT_TRUE(error.contains(QStringLiteral("inválido"))) << error;
    PQfinish(conn);
}

} // namespace
