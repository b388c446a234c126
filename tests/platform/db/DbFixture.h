/*
 * Gives each test its own database and an open connection to it, so that tests cannot see each
 * other's rows. The table's three rows hold nulls, accented text and a quoted column name for the
 * tests to read back.
 */
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <gtest/gtest.h>

#include <memory>

// A fresh database with one small table, and the module's connection "Data_Base" on it.
class DbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tdb = std::make_unique<karvo::test::TestDatabase>();
        tdb->exec(QStringLiteral(
            "create table carcass (id numeric primary key, band varchar(2), weight numeric(12,3),"
            " weighed_at timestamp(0), day date, note text, \"Número Carcaça1\" numeric);"
            "insert into carcass values"
            " (1, 'A', 120.5, '2026-12-15 08:00:00', '2026-12-15', 'first', 11),"
            " (2, 'B', 98.25, '2026-12-15 08:05:30', '2026-12-15', null, 12),"
            " (3, 'AB', null, null, null, 'Ímpar', null);"));
        db = std::make_unique<karvo::db::Database>(QStringLiteral("Data_Base"));
        db->open(tdb->adminConninfo());
    }

    void TearDown() override
    {
        // The connection goes before the database it is open on.
        db.reset();
        tdb.reset();
    }

    std::unique_ptr<karvo::db::Query> query(const QString &sql)
    {
        auto q = std::make_unique<karvo::db::Query>();
        // Spelled in another case than the connection's name, so every query made here also relies
        // on the lookup ignoring case.
        q->setDatabaseName(QStringLiteral("data_base"));
        q->setSql(sql);
        return q;
    }

    std::unique_ptr<karvo::test::TestDatabase> tdb;
    std::unique_ptr<karvo::db::Database> db;
};
