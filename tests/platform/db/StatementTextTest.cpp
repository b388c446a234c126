/*
 * Checks how named markers in SQL become numbered parameters, as pairs of input and expected
 * output. The parser returns the rewritten text and the list of names, where the first name
 * belongs to $1, the second to $2 and so on. A colon inside a literal, quoted identifier, comment
 * or dollar-quoted body is not a marker, and neither is a :: cast.
 */
#include "platform/db/StatementText.h"

#include "support/TestPrinters.h"

#include <gtest/gtest.h>

using karvo::db::parseStatement;

namespace {

struct Case
{
    const char *sql;
    const char *text;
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
    // Splitting an empty string would give one empty name instead of none.
    EXPECT_EQ(parsed.names, names.isEmpty() ? QStringList() : names.split(QLatin1Char('|')));
}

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
