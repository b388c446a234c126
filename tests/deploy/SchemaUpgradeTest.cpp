// Upgrading a plant database in place: the first plant schema with its demo day reaches the
// current schema with every row kept; the command is safe to repeat, refuses a newer
// database, applies each upgrade whole or not at all; the module refuses an old schema.

#include "DeployProcess.h"

#include "module/SchemaVersion.h"
#include "platform/db/Database.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using karvo::test::CommandResult;
using karvo::test::runCommand;
using karvo::test::sourceRoot;
using karvo::test::TestDatabase;

// The path hangs off KARVO_SOURCE_ROOT. With the variable unset, sourceRoot() is empty and the
// path becomes /tools/karvo-db-upgrade; a program that cannot be started comes back from
// runCommand with exit code -1 and Qt's error text in err.
QString upgradeCommand()
{
    return sourceRoot() + QStringLiteral("/tools/karvo-db-upgrade");
}

// Result rows of one statement, each row's columns joined by '|'.
QStringList rows(const QString &conninfo, const QString &sql)
{
    // -X keeps a personal psqlrc from changing the output, and -At prints bare rows with '|'
    // between columns, which the callers split on. Several statements in one -c string share one
    // session and one implicit transaction, so CREATE DATABASE and DROP DATABASE need a call of
    // their own.
    const CommandResult r = runCommand(QStringLiteral("psql"), {conninfo, QStringLiteral("-X"), QStringLiteral("-At"),
                                                                QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                                                QStringLiteral("-c"), sql});
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed statement the test is marked failed but goes on with whatever was printed,
    // often an empty list.
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    // "a|1\nb|2\n" becomes two entries. Skipping empty parts removes the one after the last
    // newline, but also a row whose single column is empty or NULL. A value that contains a
    // newline would be split over several entries.
    return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Sorted by column name, not by position: an upgrade adds a column at the end of its table, while
// a new schema may declare it in the middle, and the two must still compare equal.
const QString kColumns = QStringLiteral(
    "SELECT table_schema || '.' || table_name, column_name, data_type, is_nullable, COALESCE(column_default, '') "
    "FROM information_schema.columns WHERE table_schema LIKE 'karvo%' ORDER BY 1, 2");
// Each routine with whose rights it runs and who may call it.
const QString kRoutines = QStringLiteral(
    "SELECT n.nspname || '.' || p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ')', p.prosecdef, "
    "COALESCE((SELECT string_agg(a::text, ',' ORDER BY a::text) FROM unnest(p.proacl) a), '') "
    "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname LIKE '%karvo%' ORDER BY 1");

// Every trigger as the server would create it again.
const QString kTriggers = QStringLiteral(
    "SELECT pg_get_triggerdef(t.oid) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT t.tgisinternal AND n.nspname LIKE 'karvo%' ORDER BY 1");

// Every table's row count and a digest of its rows over the given columns per table.
QMap<QString, QString> tableDigests(const QString &conninfo, const QMap<QString, QStringList> &columnsByTable)
{
    // Builds one SELECT per table and joins them with UNION ALL, so a single psql run answers for
    // the whole database. A table missing from the database makes the entire statement fail, not
    // just its own part.
    QStringList selects;
    for (auto it = columnsByTable.cbegin(); it != columnsByTable.cend(); ++it) {
        QStringList quoted;
        for (const QString &c : it.value())
            quoted << QLatin1Char('"') + c + QLatin1Char('"');
        // Rows are turned into text and sorted before hashing, so their physical order does not
        // matter, while duplicates still count. For an empty table string_agg gives NULL, and
        // COALESCE turns the result into "0 " instead of NULL. Column names are quoted, but the
        // table name goes in bare, so it must be a plain lower-case identifier.
        selects << QStringLiteral("SELECT '%2', count(*) || ' ' || COALESCE(md5(string_agg(r::text, E'\\n' ORDER BY r::text)), '') "
                                  "FROM (SELECT %1 FROM %2) r")
                       .arg(quoted.join(QLatin1Char(',')), it.key());
    }
    QMap<QString, QString> digests;
    // The first '|' separates key from value: "karvo.t|3 9f0c" is stored as "karvo.t" with the
    // value "3 9f0c", the row count followed by the digest.
    for (const QString &row : rows(conninfo, selects.join(QStringLiteral(" UNION ALL "))))
        digests.insert(row.section(QLatin1Char('|'), 0, 0), row.section(QLatin1Char('|'), 1));
    // Catches a query that failed or lost a table; otherwise two equally empty maps would compare
    // as equal.
    EXPECT_EQ(digests.size(), columnsByTable.size());
    return digests;
}

// Views are left out through the BASE TABLE filter. Columns keep their table order, and since the
// digest depends on that order, digests can be compared only when they were taken with the same
// map.
QMap<QString, QStringList> columnsByTable(const QString &conninfo)
{
    QMap<QString, QStringList> byTable;
    for (const QString &row : rows(conninfo, QStringLiteral("SELECT c.table_schema || '.' || c.table_name, c.column_name "
                                                             "FROM information_schema.columns c JOIN information_schema.tables t "
                                                             "USING (table_schema, table_name) WHERE t.table_type = 'BASE TABLE' "
                                                             "AND c.table_schema LIKE 'karvo%' ORDER BY 1, c.ordinal_position"))) {
        const QStringList parts = row.split(QLatin1Char('|'));
        // operator[] creates the empty list when a table is met for the first time, and later rows
        // append to it.
        byTable[parts.value(0)] << parts.value(1);
    }
    return byTable;
}

// An empty version table makes max() NULL, which psql prints as a blank line; rows() drops it and
// the result is 0. A missing table also gives 0, but with a recorded failure.
int versionOf(const QString &conninfo)
{
    return rows(conninfo, QStringLiteral("SELECT max(version) FROM karvo.schema_version")).value(0).toInt();
}

// A database made from the first plant schema and its demo day, dropped at the end.
class FirstSchemaDatabase : public ::testing::Test
{
protected:
    // When an ASSERT fails in here, GoogleTest skips the test body but still runs TearDown, so a
    // half-loaded database is dropped too.
    void SetUp() override
    {
        // The process id keeps test processes running at the same time on one cluster apart. Tests
        // within one process reuse the name, one after the other.
        name = QStringLiteral("karvo_t_%1_first").arg(getpid());
        // Removes what an interrupted run with the same process id may have left behind; without
        // this the CREATE below would fail.
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        // template0 lets the encoding be chosen whatever the cluster's default is, and keeps local
        // additions to template1 out of the database.
        adminExec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name));
        conninfo = TestDatabase::clusterConninfo(name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QFile settings(sourceRoot() + QStringLiteral("/db/demo-settings.env"));
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        // Splits at the first '=', so "A=b=c" sets A to "b=c". Lines without '=' or starting with
        // it are skipped. Quotes are not removed, so a quoted value keeps them.
        for (const QByteArray &line : settings.readAll().split('\n'))
            if (const int eq = line.indexOf('='); eq > 0)
                env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        const QDir first(QStringLiteral(KARVO_TEST_FIRST_SCHEMA));
        // Every script gets its own psql run and the loop stops at the first that fails, so the
        // demo rows are loaded only into a complete schema.
        for (const char *file : {"schema.sql", "routines.sql", "demo.sql"}) {
            const CommandResult r = runCommand(QStringLiteral("psql"),
                                               {conninfo, QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"),
                                                first.filePath(QString::fromLatin1(file))},
                                               env);
            ASSERT_EQ(r.exitCode, 0) << file << ": " << qPrintable(r.err);
        }
    }

    // FORCE ends sessions that are still connected, which would otherwise block the drop.
    void TearDown() override { adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)); }

    // Connects to the postgres database because a session cannot drop the database it is connected
    // to.
    static void adminExec(const QString &sql) { rows(TestDatabase::clusterConninfo(QStringLiteral("postgres")), sql); }

    QString name;
    QString conninfo;
};

TEST_F(FirstSchemaDatabase, UpgradesToTheCurrentSchemaKeepingEveryRowAndIsSafeToRepeat)
{
    // Taken before the upgrade and used again for the digests after it. A map read afterwards
    // would include the columns the upgrade added, and the digests would differ although no old
    // value had changed.
    const QMap<QString, QStringList> oldColumns = columnsByTable(conninfo);
    ASSERT_TRUE(oldColumns.contains(QStringLiteral("karvo_pcp.parametro_balanca")));
    const QMap<QString, QString> before = tableDigests(conninfo, oldColumns);
    // Takes the count in front of the space, "3" from "3 9f0c", to prove the demo day filled this
    // table; comparing empty tables would prove nothing. The check above for the table's presence
    // is needed first, since a missing key gives "", which also differs from "0".
    ASSERT_NE(before.value(QStringLiteral("karvo_pcp.parametro_balanca")).section(QLatin1Char(' '), 0, 0), QStringLiteral("0"));

    const CommandResult first = runCommand(upgradeCommand(), {conninfo});
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.err);
    EXPECT_TRUE(first.out.contains(QStringLiteral("applied 0002-"))) << qPrintable(first.out);
    EXPECT_EQ(versionOf(conninfo), SchemaVersion::kRequired);

    // Every row of every table the first schema had is still there, unchanged.
    EXPECT_EQ(tableDigests(conninfo, oldColumns), before);
    // The upgraded database has what a new one has: the same columns, routines and triggers.
    TestDatabase fresh;
    EXPECT_EQ(rows(conninfo, kColumns), rows(fresh.adminConninfo(), kColumns));
    // Owner rights and access lists are part of the comparison, so an upgrade that creates a
    // routine but forgets its grants fails here.
    EXPECT_EQ(rows(conninfo, kRoutines), rows(fresh.adminConninfo(), kRoutines));
    EXPECT_EQ(rows(conninfo, kTriggers), rows(fresh.adminConninfo(), kTriggers));
    EXPECT_EQ(versionOf(fresh.adminConninfo()), SchemaVersion::kRequired);

    // Descriptions are kept along with the numbers, so a second run that rewrites or adds a
    // version row is noticed even when the highest version stays the same.
    const QStringList versionRows = rows(conninfo, QStringLiteral("SELECT version, description FROM karvo.schema_version ORDER BY 1"));
    const CommandResult second = runCommand(upgradeCommand(), {conninfo});
    EXPECT_EQ(second.exitCode, 0) << qPrintable(second.err);
    EXPECT_FALSE(second.out.contains(QStringLiteral("applied"))) << qPrintable(second.out);
    EXPECT_EQ(rows(conninfo, QStringLiteral("SELECT version, description FROM karvo.schema_version ORDER BY 1")), versionRows);
    EXPECT_EQ(tableDigests(conninfo, oldColumns), before);
}

TEST_F(FirstSchemaDatabase, ModuleRefusesTheOldSchemaNamingTheUpgradeCommand)
{
    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
    {
        // The test opens and closes the connection itself. The inner block ends db before
        // PQfinish, so db does not outlive the connection it was handed.
        karvo::db::Database db(QString{});
        db.adopt(conn);
        EXPECT_EQ(SchemaVersion::current(db), 1);
        try {
            // Must throw. Returning normally reaches ADD_FAILURE, and an exception of another type
            // passes the catch and is reported by GoogleTest as a failure.
            SchemaVersion::requireCurrent(db);
            ADD_FAILURE() << "an old schema was accepted";
        } catch (const SchemaVersion::OutdatedSchema &e) {
            EXPECT_NE(std::string(e.what()).find("karvo-db-upgrade"), std::string::npos) << e.what();
        }
        // karvo-host refuses it before it writes anything there (the first session table
        // cannot take its rows): the upgrade hint and the module's failure code, not an SQL
        // error. Its refusal of a later old schema is checked with its other outcomes (tests/host).
        const CommandResult host = runCommand(QStringLiteral(KARVO_HOST_PATH), {QStringLiteral("--conninfo"), conninfo});
        EXPECT_EQ(host.exitCode, 4) << qPrintable(host.err);
        EXPECT_TRUE(host.err.contains(QStringLiteral("schema version 1")) && host.err.contains(QStringLiteral("karvo-db-upgrade")))
            << qPrintable(host.err);
        // PostgreSQL's message for a missing mandatory value starts with "null value"; finding it
        // would mean the host had tried to insert before checking the version.
        EXPECT_FALSE(host.err.contains(QStringLiteral("null value"))) << qPrintable(host.err);
        ASSERT_EQ(runCommand(upgradeCommand(), {conninfo}).exitCode, 0);
        // Asked over the same connection that answered 1 before the upgrade, so the version must
        // be read from the database again and not remembered.
        EXPECT_EQ(SchemaVersion::current(db), SchemaVersion::kRequired);
        EXPECT_NO_THROW(SchemaVersion::requireCurrent(db));
    }
    PQfinish(conn);
}

TEST(SchemaUpgrade, RefusesADatabaseNewerThanItKnows)
{
    TestDatabase db;
    // 99 stands far above the versions the command knows. The refusal must leave this row as the
    // highest one.
    db.exec(QStringLiteral("INSERT INTO karvo.schema_version (version, description) VALUES (99, 'from a newer station')"));
    const CommandResult r = runCommand(upgradeCommand(), {db.adminConninfo()});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("newer"))) << qPrintable(r.err);
    EXPECT_EQ(versionOf(db.adminConninfo()), 99);
}

TEST(SchemaUpgrade, AFailingUpgradeIsRolledBackWholeAndStopsTheRun)
{
    TestDatabase db;
    // Only the record goes back to version 1; the tables keep their newest form. Upgrade 0002
    // therefore runs over a schema that already has its changes and must tolerate that for this
    // test to pass.
    db.exec(QStringLiteral("DELETE FROM karvo.schema_version WHERE version > 1"));
    // Upgrades 0002 (good) and 0003 (fails after its first statement).
    QTemporaryDir dir;
    // The temporary directory repeats the layout of db/, with schema-version.sql beside upgrades/,
    // because KARVO_DB_DIR makes the command read from it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("upgrades"))));
    ASSERT_TRUE(QFile::copy(sourceRoot() + QStringLiteral("/db/schema-version.sql"), dir.filePath(QStringLiteral("schema-version.sql"))));
    ASSERT_TRUE(QFile::copy(sourceRoot() + QStringLiteral("/db/upgrades/0002-scale-raw-capture.sql"),
                            dir.filePath(QStringLiteral("upgrades/0002-scale-raw-capture.sql"))));
    QFile bad(dir.filePath(QStringLiteral("upgrades/0003-broken.sql")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The first statement succeeds and the second fails on a table that does not exist, so
    // half_done survives unless both ran in one transaction.
    bad.write("CREATE TABLE karvo.half_done (id integer);\nALTER TABLE karvo.no_such_table ADD COLUMN x integer;\n");
    bad.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KARVO_DB_DIR"), dir.path());

    const CommandResult r = runCommand(upgradeCommand(), {db.adminConninfo()}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("0003-broken failed, the database stays at version 2"))) << qPrintable(r.err);
    EXPECT_EQ(versionOf(db.adminConninfo()), 2);
    // to_regclass gives NULL for an unknown name instead of an error, so "t" means the table was
    // rolled back.
    EXPECT_EQ(rows(db.adminConninfo(), QStringLiteral("SELECT to_regclass('karvo.half_done') IS NULL")), QStringList{QStringLiteral("t")});
}

TEST(SchemaUpgrade, NamesTheProblemWhenThereIsNoPlantSchema)
{
    const QString name = QStringLiteral("karvo_t_%1_empty").arg(getpid());
    const QString admin = TestDatabase::clusterConninfo(QStringLiteral("postgres"));
    rows(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    rows(admin, QStringLiteral("CREATE DATABASE %1").arg(name));
    const CommandResult r = runCommand(upgradeCommand(), {TestDatabase::clusterConninfo(name)});
    // The exit codes tell the outcomes apart: 1 for a failed upgrade, 2 for no plant schema, 3 for
    // a newer database.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no plant schema in this database: create it with karvo-db-create"))) << qPrintable(r.err);
    rows(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
}

// A PATH whose psql is Debian's wrapper on a server with two clusters and no default one: it
// warns on standard error, then runs the real psql.
class WarningPsql
{
public:
    WarningPsql()
    {
        // Looked up before PATH is changed, so the script below can run the real psql by its full
        // path. Calling plain psql there would find the script itself again, endlessly.
        const CommandResult which = runCommand(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v psql")});
        QFile script(m_dir.filePath(QStringLiteral("psql")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // exec replaces the shell, so the caller gets the real psql's exit code, and "$@" passes
        // arguments with spaces, such as a conninfo, on unsplit.
        script.write("#!/bin/sh\necho 'Warning: No existing cluster is suitable as a default target. Please see man pg_wrapper(1) "
                     "how to specify one.' >&2\nexec " + which.out.trimmed().toUtf8() + " \"$@\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        // Put in front, so this psql is found first, while the rest of PATH still serves the other
        // tools the commands need.
        env.insert(QStringLiteral("PATH"), m_dir.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    }
    QProcessEnvironment env;

private:
    // Deletes the directory when the object ends, so the WarningPsql must outlive the commands run
    // with its env.
    QTemporaryDir m_dir;
};

TEST(SchemaUpgrade, ReadsOnlyPsqlsAnswersNotItsWrappersWarnings)
{
    TestDatabase db;
    WarningPsql psql;
    const CommandResult r = runCommand(upgradeCommand(), {QStringLiteral("--status"), db.adminConninfo()}, psql.env);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    // Compares the whole of standard output, which runCommand keeps apart from standard error. One
    // arg() fills both %1 places; with 5 required the line would read "schema version 5 (newest
    // known: 5)".
    EXPECT_EQ(r.out, QStringLiteral("schema version %1 (newest known: %1)\n").arg(SchemaVersion::kRequired)) << qPrintable(r.err);
}

TEST(SchemaUpgrade, AnswersHelpAndVersion)
{
    for (const QString &command : {upgradeCommand(), sourceRoot() + QStringLiteral("/tools/karvo-db-create")}) {
        const CommandResult help = runCommand(command, {QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << qPrintable(command);
        EXPECT_TRUE(help.out.contains(QStringLiteral("Usage: karvo-db-"))) << qPrintable(help.out);
        EXPECT_TRUE(help.out.contains(QStringLiteral("Exit codes:"))) << qPrintable(help.out);
        // A shell option line in the help would mean the command printed part of its own script
        // along with the usage text.
        EXPECT_FALSE(help.out.contains(QStringLiteral("set -euo"))) << qPrintable(help.out);
        const CommandResult version = runCommand(command, {QStringLiteral("--version")});
        EXPECT_EQ(version.exitCode, 0) << qPrintable(command);
        EXPECT_TRUE(version.out.startsWith(QFileInfo(command).fileName() + QStringLiteral(" 1."))) << qPrintable(version.out);
    }
}

// A plant database made from nothing, as the technician guide does it: the newest schema with
// every upgrade recorded, the roles, the secret stored, no demo data; running the command again
// changes nothing.
TEST(PlantDatabaseCreation, MakesAPlantDatabaseFromNothingAndIsSafeToRepeat)
{
    const QString name = QStringLiteral("karvo_t_%1_created").arg(getpid());
    const QString admin = TestDatabase::clusterConninfo(QStringLiteral("postgres"));
    rows(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    QString server = admin;
    // Leaves a conninfo that names no database, since the name is given by --database. It relies
    // on clusterConninfo writing exactly this text, leading space included; otherwise nothing is
    // removed.
    server.remove(QStringLiteral(" dbname=postgres"));
    const QString command = sourceRoot() + QStringLiteral("/tools/karvo-db-create");
    QTemporaryDir dir;
    QFile secretFile(dir.filePath(QStringLiteral("secret")));
    ASSERT_TRUE(secretFile.open(QIODevice::WriteOnly));
    // Ends with a newline, as a file written in an editor would. The bare secret used further down
    // must still match, so the newline must not become part of what is stored.
    secretFile.write(TestDatabase::applicationSecret().toUtf8() + "\n");
    secretFile.close();
    WarningPsql psql;
    // An inherited password must not stand in for the secret file.
    psql.env.remove(QStringLiteral("KARVO_ROLE_PASSWORD"));

    const CommandResult first = runCommand(command, {QStringLiteral("--database"), name, QStringLiteral("--secret-file"),
                                                     secretFile.fileName(), server},
                                           psql.env);
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.out) << qPrintable(first.err);
    EXPECT_TRUE(first.out.contains(QStringLiteral("created database %1").arg(name))) << qPrintable(first.out);
    EXPECT_TRUE(first.out.contains(QStringLiteral("plant schema created at version %1").arg(SchemaVersion::kRequired)))
        << qPrintable(first.out);
    EXPECT_FALSE(first.out.contains(TestDatabase::applicationSecret()) || first.err.contains(TestDatabase::applicationSecret()));

    const QString conninfo = TestDatabase::clusterConninfo(name);
    TestDatabase demo;
    EXPECT_EQ(rows(conninfo, kColumns), rows(demo.adminConninfo(), kColumns));
    EXPECT_EQ(rows(conninfo, kRoutines), rows(demo.adminConninfo(), kRoutines));
    EXPECT_EQ(rows(conninfo, QStringLiteral("SELECT version, description FROM karvo.schema_version ORDER BY 1")),
              rows(demo.adminConninfo(), QStringLiteral("SELECT version, description FROM karvo.schema_version ORDER BY 1")));
    // Counts cannot be negative, so a sum of 0 means that none of the three tables has a row.
    EXPECT_EQ(rows(conninfo, QStringLiteral("SELECT (SELECT count(*) FROM karvo_fis.empresa) + (SELECT count(*) FROM karvo_pcp.balanca) + "
                                            "(SELECT count(*) FROM karvo_pec.registro_abate)")),
              QStringList{QStringLiteral("0")})
        << "no demo data";
    // The stored secret enables the application role for an operator's login.
    const QString operatorConninfo = QString(conninfo).replace(QStringLiteral("user=postgres"), QStringLiteral("user=karvo_op"));
    // Both statements go in one call because the role set by the first lasts only for its session;
    // a second rows() call would log in afresh as karvo_op. The two answers arrive as two rows,
    // "t" and "karvo_user".
    EXPECT_EQ(rows(operatorConninfo, QStringLiteral("SELECT karvo.habilita_role_aplicacao('%1') IS NOT NULL; SELECT current_user")
                                         .arg(TestDatabase::applicationSecret())),
              (QStringList{QStringLiteral("t"), QStringLiteral("karvo_user")}));

    // A marker the command knows nothing about: if the second run dropped and created the database
    // again, the 7 would be gone.
    rows(conninfo, QStringLiteral("CREATE TABLE public.kept (x integer); INSERT INTO public.kept VALUES (7)"));
    // No secret file this time: a database that is already there must be accepted without one.
    const CommandResult again = runCommand(command, {QStringLiteral("--database"), name, server}, psql.env);
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.out) << qPrintable(again.err);
    EXPECT_TRUE(again.out.contains(QStringLiteral("database %1 already there").arg(name))) << qPrintable(again.out);
    EXPECT_TRUE(again.out.contains(QStringLiteral("plant schema already there"))) << qPrintable(again.out);
    EXPECT_EQ(rows(conninfo, QStringLiteral("SELECT x FROM public.kept")), QStringList{QStringLiteral("7")});
    EXPECT_EQ(versionOf(conninfo), SchemaVersion::kRequired);

    rows(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

} // namespace
