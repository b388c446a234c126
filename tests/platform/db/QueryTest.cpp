#include "DbFixture.h"

#include "platform/db/QueryModel.h"

using karvo::db::DatabaseError;
using karvo::db::DataType;
using karvo::db::Query;
using karvo::db::QueryModel;

TEST_F(DbFixture, FieldsReadWithTheirTypesAndByNameInAnyCase)
{
    auto q = query(QStringLiteral("select id, band, weight, weighed_at, day, note, \"Número Carcaça1\","
                                  " 7::int as small from carcass order by id"));
    q->open();
    ASSERT_EQ(q->recordCount(), 3);
    EXPECT_EQ(q->fieldByName(QStringLiteral("WEIGHT")).type(), DataType::Float);
    EXPECT_DOUBLE_EQ(q->fieldByName(QStringLiteral("Weight")).asFloat(), 120.5);
    EXPECT_EQ(q->fieldByName(QStringLiteral("band")).asString(), QStringLiteral("A"));
    EXPECT_EQ(q->fieldByName(QStringLiteral("weighed_at")).asDateTime(),
              QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)));
    EXPECT_EQ(q->fieldByName(QStringLiteral("DAY")).asDateTime(), QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
    EXPECT_EQ(q->fieldByName(QStringLiteral("número carcaça1")).asInteger(), 11);
    EXPECT_EQ(q->fieldByName(QStringLiteral("small")).value(), QVariant(qint64(7)));
    EXPECT_EQ(q->fieldByName(QStringLiteral("id")).asString(), QStringLiteral("1"));

    q->last();
    EXPECT_TRUE(q->fieldByName(QStringLiteral("weight")).isNull());
    EXPECT_EQ(q->fieldByName(QStringLiteral("weight")).asFloat(), 0.0);
    EXPECT_EQ(q->fieldByName(QStringLiteral("note")).asString(), QStringLiteral("Ímpar"));
    EXPECT_THROW(q->fieldByName(QStringLiteral("nope")), DatabaseError);
}

TEST_F(DbFixture, ParametersBindByNameWithTheirTypes)
{
    auto q = query(QStringLiteral("select id, :echo as echo from carcass"
                                  " where (weight > :min or :min is null) and band like :band and weighed_at < :before"
                                  " order by id"));
    q->paramByName(QStringLiteral("MIN")).setAsFloat(100.0);
    q->paramByName(QStringLiteral("band")).setAsString(QStringLiteral("%"));
    q->paramByName(QStringLiteral("before")).setAsDateTime(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    q->paramByName(QStringLiteral("echo")).setAsString(QStringLiteral("B"));
    q->open();
    ASSERT_EQ(q->recordCount(), 1);
    EXPECT_EQ(q->fieldByName(QStringLiteral("id")).asInteger(), 1);
    EXPECT_EQ(q->fieldByName(QStringLiteral("echo")).asString(), QStringLiteral("B"));
    EXPECT_THROW(q->paramByName(QStringLiteral("unknown")), DatabaseError);

    // A key bound as text compares with a numeric column; a null parameter binds null (an
    // untyped one needs a cast where the statement gives the server no type).
    auto k = query(QStringLiteral("select note from carcass where id = :1 and (:n::text is null)"));
    k->paramByName(QStringLiteral("1")).setAsString(QStringLiteral("15"));
    k->paramByName(QStringLiteral("n")).clear();
    k->open();
    EXPECT_TRUE(k->isEmpty());
    k->paramByName(QStringLiteral("1")).setAsString(QStringLiteral("1"));
    k->open();
    EXPECT_EQ(k->fieldByName(QStringLiteral("note")).asString(), QStringLiteral("first"));
}

TEST_F(DbFixture, NumbersBindInTheirShortestDecimalFormAndIntegersSuitIntegerArguments)
{
    auto q = query(QStringLiteral("select (:v)::text as t, round(:v, :d) as r, (:big)::text as b"));
    q->paramByName(QStringLiteral("v")).setAsFloat(0.15);
    q->paramByName(QStringLiteral("d")).setAsInteger(1);
    q->paramByName(QStringLiteral("big")).setAsInteger(Q_INT64_C(9000000000));
    q->open();
    EXPECT_EQ(q->fieldByName(QStringLiteral("t")).asString(), QStringLiteral("0.15"));
    EXPECT_DOUBLE_EQ(q->fieldByName(QStringLiteral("r")).asFloat(), 0.2);
    EXPECT_EQ(q->fieldByName(QStringLiteral("b")).asString(), QStringLiteral("9000000000"));
}

TEST_F(DbFixture, NavigationAndLocate)
{
    auto q = query(QStringLiteral("select id, band, note from carcass order by id"));
    q->open();
    EXPECT_TRUE(q->bof());
    QList<qint64> seen;
    for (q->first(); !q->eof(); q->next())
        seen << q->fieldByName(QStringLiteral("id")).asInteger();
    EXPECT_EQ(seen, (QList<qint64>{1, 2, 3}));

    EXPECT_TRUE(q->locate(QStringLiteral("band"), QStringLiteral("b"), {true, false}));
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_FALSE(q->locate(QStringLiteral("band"), QStringLiteral("b")));
    EXPECT_TRUE(q->locate(QStringLiteral("note"), QStringLiteral("ím"), {true, true}));
    EXPECT_EQ(q->fieldByName(QStringLiteral("id")).asInteger(), 3);
    EXPECT_TRUE(q->locate(QStringLiteral("id;band"), {2, QStringLiteral("B")}));
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_TRUE(q->locate(QStringLiteral("id"), QStringLiteral("1")));
    EXPECT_EQ(q->recNo(), 0);

    auto empty = query(QStringLiteral("select id from carcass where false"));
    empty->open();
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(empty->eof());
    EXPECT_EQ(empty->recNo(), -1);
    EXPECT_TRUE(empty->fieldByName(QStringLiteral("id")).isNull());
}

TEST_F(DbFixture, ServerErrorsCarryTheServerText)
{
    auto q = query(QStringLiteral("select 1 / 0"));
    try {
        q->open();
        FAIL() << "no error";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("division by zero"));
        EXPECT_EQ(e.sqlState(), QStringLiteral("22012"));
        EXPECT_FALSE(e.connectionLost());
    }
    EXPECT_FALSE(q->isActive());
}

TEST_F(DbFixture, ModelShowsRowsAndMovesTheCurrentRow)
{
    auto q = query(QStringLiteral("select id, band, weight from carcass order by id"));
    QueryModel model(q.get(), {{QStringLiteral("BAND"), QStringLiteral("Banda"), {}},
                               {QStringLiteral("weight"), QStringLiteral("Peso"), QStringLiteral("##,###,##0.0")}});
    q->open();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Peso"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("120,5"));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("B"));
    model.selectRow(2);
    EXPECT_EQ(q->fieldByName(QStringLiteral("id")).asInteger(), 3);
    EXPECT_EQ(model.findRow(QStringLiteral("id"), 2), 1);
    EXPECT_EQ(QueryModel::formatNumber(1234567.26, QStringLiteral("##,###,##0.0")), QStringLiteral("1.234.567,3"));
    q->close();
    EXPECT_EQ(model.rowCount(), 0);
}
