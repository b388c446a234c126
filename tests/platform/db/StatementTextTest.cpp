/*
 * Runs tables of SQL texts through the statement parser and the statement classifier. The first
 * table gives the rewritten text and the parameter names expected from parseStatement. The second
 * gives the answers expected from isPreparable, dropsPreparedStatements and statementKindOf for
 * the same text. A new rule is covered by adding a row to the matching table.
 */
#include "platform/db/StatementCache.h"
#include "platform/db/StatementText.h"

#include "support/TestPrinters.h"

#include <gtest/gtest.h>

using karvo::db::parseStatement;

namespace {

struct Case
{
    const char *sql;
    const char *text;
    // Listed in the order of their numbers: the first name belongs to $1, the second to $2. Empty
    // when the text has no markers.
    const char *names; // separated by |
};

class StatementTextTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(StatementTextTest, MarkersBecomePositionalParameters)
{
    const Case &c = GetParam();
    const auto parsed = parseStatement(QString::fromUtf8(c.sql));
    EXPECT_EQ(parsed.text, QString::fromUtf8(c.text));
    const QString names = QString::fromUtf8(c.names);
    // Splitting an empty string gives a list holding one empty name, so the case without names
    // needs an empty list of its own.
    EXPECT_EQ(parsed.names, names.isEmpty() ? QStringList() : names.split(QLatin1Char('|')));
}

// A name repeated in another case shares its number and keeps its first spelling: :a and :A both
// become $1, named a. Colons in literals, quoted identifiers, comments and dollar quotes stay as
// they are, as does the :: of a cast. An unterminated literal runs to the end, so the :x in it is
// no marker.
INSTANTIATE_TEST_SUITE_P(
    Markers, StatementTextTest,
    ::testing::Values(
        Case{"select :a, :b from t where x = :A", "select $1, $2 from t where x = $1", "a|b"},
        Case{"select x::numeric, :p::text from t", "select x::numeric, $1::text from t", "p"},
        Case{"select ':no', 'it''s :no', :yes", "select ':no', 'it''s :no', $1", "yes"},
        Case{"select E'\\' :no' , :yes", "select E'\\' :no' , $1", "yes"},
        Case{"select \"a:b\" , \":c\" from t where k = :k", "select \"a:b\" , \":c\" from t where k = $1", "k"},
        Case{"-- :no\nselect :yes /* :no */", "-- :no\nselect $1 /* :no */", "yes"},
        Case{"/*PRG# 7184*/ select :a from dual", "/*PRG# 7184*/ select $1 from dual", "a"},
        Case{"do $$ begin x := :no; end $$; select :yes", "do $$ begin x := :no; end $$; select $1", "yes"},
        Case{"select $tag$ :no $tag$, :yes", "select $tag$ :no $tag$, $1", "yes"},
        Case{"insert into t (a) values (:\"Número Carcaça1\")", "insert into t (a) values ($1)", "Número Carcaça1"},
        Case{"select c from t where k = :1", "select c from t where k = $1", "1"},
        Case{"select :OLD_ID, :id", "select $1, $2", "OLD_ID|id"},
        Case{"select ':' || x, a ::int", "select ':' || x, a ::int", ""},
        Case{"select 'unterminated :x", "select 'unterminated :x", ""}));

} // namespace

namespace {

struct KindCase
{
    const char *sql;
    bool preparable;
    bool dropsPrepared;
    // Defaults to false so that only the rows for transaction commands have to give it.
    bool controlsTransaction = false;
};

class StatementKindTest : public ::testing::TestWithParam<KindCase>
{
};

// Queries and data changes are prepared; session, transaction and schema commands and
// routine calls run unnamed, whatever comments or parentheses open them. The commands that
// open, end or divide a transaction are told apart (they never run under a savepoint).
TEST_P(StatementKindTest, QueriesAndDataChangesArePreparedAndCommandsAreNot)
{
    const KindCase &c = GetParam();
    // The three answers are checked separately, and c.sql in the message tells which row failed.
    EXPECT_EQ(karvo::db::isPreparable(QByteArray(c.sql)), c.preparable) << c.sql;
    EXPECT_EQ(karvo::db::dropsPreparedStatements(QByteArray(c.sql)), c.dropsPrepared) << c.sql;
    EXPECT_EQ(karvo::db::statementKindOf(QByteArray(c.sql)).controlsTransaction, c.controlsTransaction) << c.sql;
}

// Keywords match in either case but only as whole words, so selectx is not a select. An empty text
// or an unterminated comment holds no command and answers false throughout. DISCARD ALL and
// deallocate all make the server forget the session's prepared statements, which is why they alone
// set the second flag.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StatementKindTest,
    ::testing::Values(KindCase{"select 1", true, false}, KindCase{"  SELECT x from t", true, false},
                      KindCase{"/*PRG# 7184*/ select $1 from dual", true, false},
                      KindCase{"-- lookup\n(select 1) union (select 2)", true, false},
                      KindCase{"with a as (select 1) select * from a", true, false},
                      KindCase{"Insert into t values ($1)", true, false}, KindCase{"update t set a = $1", true, false},
                      KindCase{"delete from t", true, false}, KindCase{"values (1)", true, false},
                      KindCase{"SET DateStyle TO ISO, DMY", false, false}, KindCase{"BEGIN", false, false, true},
                      KindCase{"start transaction", false, false, true}, KindCase{"COMMIT", false, false, true},
                      KindCase{"end", false, false, true}, KindCase{"abort", false, false, true},
                      KindCase{"SAVEPOINT karvo_passo", false, false, true},
                      KindCase{"ROLLBACK TO SAVEPOINT karvo_passo", false, false, true},
                      KindCase{"release savepoint karvo_passo", false, false, true},
                      KindCase{"PREPARE TRANSACTION 'x'", false, false, true},
                      KindCase{"CALL pkg_karvo.set_empresa($1)", false, false},
                      KindCase{"create table t (a int)", false, false}, KindCase{"selectx", false, false},
                      KindCase{"", false, false}, KindCase{"/* unterminated", false, false},
                      KindCase{"DISCARD ALL", false, true}, KindCase{"deallocate all", false, true}));

} // namespace
