// The host's own session as the module adopts it: the company and the parameter rows.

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

TEST(HostSession, WorksForTheCompanyOfTheCommandLineAndLeavesItsRowsWithoutThePassword)
{
    karvo::test::TestDatabase tdb;
    PGconn *conn = tdb.connectRaw();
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

TEST(HostSession, ACompanyTheServerRefusesIsAnError)
{
    karvo::test::TestDatabase tdb;
    PGconn *conn = tdb.connectRaw();
    HostOptions options;
    options.company = -4;
    QString error;
    EXPECT_FALSE(prepareSession(conn, options, error));
    EXPECT_TRUE(error.contains(QStringLiteral("inválido"))) << error;
    PQfinish(conn);
}

} // namespace
