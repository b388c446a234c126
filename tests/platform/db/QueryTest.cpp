#include "DbFixture.h"
#include "LocalTimeTesting.h"

#include "platform/db/QueryModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <vector>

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
    // The column is a numeric(12,3), which reads as Float.
    EXPECT_EQ(q->fieldByName(QStringLiteral("WEIGHT")).type(), DataType::Float);
    EXPECT_DOUBLE_EQ(q->fieldByName(QStringLiteral("Weight")).asFloat(), 120.5);
    EXPECT_EQ(q->fieldByName(QStringLiteral("band")).asString(), QStringLiteral("A"));
    EXPECT_EQ(q->fieldByName(QStringLiteral("weighed_at")).asDateTime(),
              QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)));
    // A date without a time reads as midnight of that day.
    EXPECT_EQ(q->fieldByName(QStringLiteral("DAY")).asDateTime(), QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
    // Ignoring case has to work for accented letters too: the column is "Número Carcaça1".
    EXPECT_EQ(q->fieldByName(QStringLiteral("número carcaça1")).asInteger(), 11);
    // A 4-byte server integer arrives as a 64-bit value, so callers meet one integer type.
    EXPECT_EQ(q->fieldByName(QStringLiteral("small")).value(), QVariant(qint64(7)));
    EXPECT_EQ(q->fieldByName(QStringLiteral("id")).asString(), QStringLiteral("1"));

    q->last();
    EXPECT_TRUE(q->fieldByName(QStringLiteral("weight")).isNull());
    // A null weight reads as 0.0, the same as a real zero. Only isNull() tells them apart.
    EXPECT_EQ(q->fieldByName(QStringLiteral("weight")).asFloat(), 0.0);
    EXPECT_EQ(q->fieldByName(QStringLiteral("note")).asString(), QStringLiteral("Ímpar"));
    EXPECT_THROW(q->fieldByName(QStringLiteral("nope")), DatabaseError);
}

// Each reader gives the same for a row as read from the server and for the same row once it is
// being edited (its values then come from the row's own copy), for every column type.
TEST_F(DbFixture, ReadersGiveTheSameForAReadRowAndAnEditedOne)
{
    auto q = query(QStringLiteral(
        "select c.*, 3::int2 as i2, 2147483648::int8 as i8, 0.1::float4 as f4, 'NaN'::float8 as nan,"
        " 2.5::numeric as half, -2.5 as neg_half, '2026-12-15 10:00:00.1239+00'::timestamptz as zoned,"
        " 'infinity'::timestamp as endless, true as yes, 'ab'::bytea as raw, '12.5' as numeric_text,"
        " '' as empty from carcass c order by id"));
    q->open();
    auto readers = [&](int c) {
        auto attempt = [](auto read) {
            try {
                return QVariant(read());
            } catch (const DatabaseError &) {
                return QVariant(QStringLiteral("throws"));
            }
        };
        const karvo::db::Field f = q->field(c);
        QStringList out;
        for (const QVariant &v : {QVariant(f.isNull()), attempt([&] { return f.asFloat(); }),
                                  attempt([&] { return f.asInteger(); }), QVariant(f.asString()),
                                  QVariant(f.asDateTime()), QVariant(f.asBoolean()), f.value()}) {
            QString text = v.toString();
            if (v.typeId() == QMetaType::Double)
                text = QString::number(v.toDouble(), 'g', 17);
            else if (v.typeId() == QMetaType::QDateTime)
                text = v.toDateTime().toString(Qt::ISODateWithMs) + QString::number(v.toDateTime().timeSpec());
            out << QString::fromLatin1(v.typeName()) + QLatin1Char(' ') + text;
        }
        return out;
    };
    for (q->first(); !q->eof(); q->next()) {
        std::vector<QStringList> asRead;
        for (int c = 0; c < q->fieldCount(); ++c)
            asRead.push_back(readers(c));
        q->edit();
        q->field(0).setValue(q->field(0).value());
        for (int c = 0; c < q->fieldCount(); ++c)
            EXPECT_EQ(readers(c), asRead[size_t(c)])
                << q->fieldName(c).toStdString() << " of row " << q->recNo();
        q->cancel();
    }
}

// Date-times read in row order, by the direct reader, through the value and through the model's
// access, equal the local QDateTime(date, time) of the server's text, over days with and without a
// change of offset (a missing hour, a repeated one, a missing midnight).
TEST_F(DbFixture, DateTimesReadAsLocalTimeOfTheirTextAcrossChangesOfOffset)
{
    for (const char *zone : {"Europe/Berlin", "America/Sao_Paulo"}) {
        const ScopedTimeZone tz(zone);
        auto q = query(QStringLiteral(
            "select t, t::text as text from ("
            " select 1, generate_series(timestamp '2026-10-24 00:00', timestamp '2026-10-26 23:50', interval '10 min')"
            " union all select 2, generate_series(timestamp '2026-03-29 00:00', timestamp '2026-03-29 04:00',"
            " interval '7 min 30.125 s')"
            " union all select 3, generate_series(timestamp '2018-11-03 22:00', timestamp '2018-11-04 02:00',"
            " interval '15 min')"
            " union all select 4, generate_series(timestamp '2019-02-16 21:00', timestamp '2019-02-17 01:00',"
            " interval '15 min')"
            " union all select 5, null union all select 6, timestamp '2026-12-15 08:00:00.5'"
            // a repeated hour read right after a winter day and right after a summer one
            " union all select 7, timestamp '2026-10-25 02:30' union all select 8, timestamp '2026-08-01 10:00'"
            " union all select 9, timestamp '2026-10-25 02:40' union all select 10, timestamp '2019-02-16 23:30')"
            " v(b, t) order by b, t"));
        q->open();
        const karvo::db::Field at = q->fieldByName(QStringLiteral("t"));
        const auto primeMktime = [] { (void)QDateTime(QDate(2026, 12, 15), QTime(12, 0)); };
        std::vector<std::vector<QDateTime>> read(3);
        primeMktime();
        for (q->first(); !q->eof(); q->next())
            read[0].push_back(at.asDateTime());
        primeMktime();
        for (q->first(); !q->eof(); q->next())
            read[1].push_back(at.value().toDateTime());
        primeMktime();
        for (int r = 0; r < q->recordCount(); ++r)
            read[2].push_back(q->valueAt(r, at.index()).toDateTime());
        std::vector<QString> texts;
        for (q->first(); !q->eof(); q->next())
            texts.push_back(q->fieldByName(QStringLiteral("text")).asString());
        std::vector<QDateTime> expected;
        primeMktime();
        for (const QString &text : texts)
            expected.push_back(text.isEmpty() ? QDateTime()
                                              : QDateTime(QDate::fromString(text.left(10), Qt::ISODate),
                                                          QTime::fromString(text.mid(11), Qt::ISODateWithMs)));
        ASSERT_GT(expected.size(), 400u);
        for (const auto &reader : read) {
            ASSERT_EQ(reader.size(), expected.size());
            for (size_t k = 0; k < expected.size(); ++k)
                ASSERT_EQ(describeDateTime(reader[k]), describeDateTime(expected[k]))
                    << zone << " " << texts[k].toStdString() << " reader " << (&reader - read.data());
        }
    }
}

TEST_F(DbFixture, ParametersBindByNameWithTheirTypes)
{
    auto q = query(QStringLiteral("select id, :echo as echo from carcass"
                                  " where (weight > :min or :min is null) and band like :band and weighed_at < :before"
                                  " order by id"));
    // Set once, though the statement uses :min twice. With 100 only row 1 is left: 120.5 passes,
    // 98.25 does not, and the null weight of row 3 compares as unknown.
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
    // No row has id 15. What counts is that the server accepts text against a numeric column
    // without a type error.
    EXPECT_TRUE(k->isEmpty());
    k->paramByName(QStringLiteral("1")).setAsString(QStringLiteral("1"));
    // Opened again without a close in between, the query runs anew with the changed parameter.
    k->open();
    EXPECT_EQ(k->fieldByName(QStringLiteral("note")).asString(), QStringLiteral("first"));
}

TEST_F(DbFixture, NumbersBindInTheirShortestDecimalFormAndIntegersSuitIntegerArguments)
{
    auto q = query(QStringLiteral("select (:v)::text as t, round(:v, :d) as r, (:big)::text as b"));
    // 0.15 has no exact binary form. Sent with all its digits it would be slightly below 0.15 and
    // round to 0.1; sent as "0.15" it is an exact decimal and rounds to 0.2.
    q->paramByName(QStringLiteral("v")).setAsFloat(0.15);
    // PostgreSQL's round(numeric, integer) takes a plain integer as its second argument. A
    // parameter typed as bigint would match no such function.
    q->paramByName(QStringLiteral("d")).setAsInteger(1);
    // Too large for 32 bits, so the integer type sent cannot be the small one for every value.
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

    // The first option ignores case, the second accepts a partial match. Here "b" finds the whole
    // value "B", at row 1 counted from 0.
    EXPECT_TRUE(q->locate(QStringLiteral("band"), QStringLiteral("b"), {true, false}));
    EXPECT_EQ(q->recNo(), 1);
    // Without options the match is exact: "B" is there, but "b" is not found.
    EXPECT_FALSE(q->locate(QStringLiteral("band"), QStringLiteral("b")));
    EXPECT_TRUE(q->locate(QStringLiteral("note"), QStringLiteral("ím"), {true, true}));
    EXPECT_EQ(q->fieldByName(QStringLiteral("id")).asInteger(), 3);
    // Several columns are separated by semicolons, with one value for each in the same order.
    EXPECT_TRUE(q->locate(QStringLiteral("id;band"), {2, QStringLiteral("B")}));
    EXPECT_EQ(q->recNo(), 1);
    // The key is text and the column numeric, and they still match.
    EXPECT_TRUE(q->locate(QStringLiteral("id"), QStringLiteral("1")));
    EXPECT_EQ(q->recNo(), 0);

    auto empty = query(QStringLiteral("select id from carcass where false"));
    empty->open();
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(empty->eof());
    EXPECT_EQ(empty->recNo(), -1);
    // With no rows, a known column can still be asked for and reads as null. An unknown one
    // throws, as tested above.
    EXPECT_TRUE(empty->fieldByName(QStringLiteral("id")).isNull());
}

// A query reopened finds its fields by the names and types of each answer: the same statement
// again, another with the same names in another order, a table changed in between.
TEST_F(DbFixture, FieldsFollowTheColumnsOfEachAnswer)
{
    tdb->exec(QStringLiteral("create table shape (a numeric, b text); insert into shape values (1.5, 'x')"));
    auto q = query(QStringLiteral("select a, b from shape"));
    const auto expectColumns = [&](const char *step, int a, int b, DataType typeOfA) {
        SCOPED_TRACE(step);
        q->open();
        EXPECT_EQ(q->fieldIndex(QStringLiteral("A")), a);
        EXPECT_EQ(q->fieldIndex(QStringLiteral("b")), b);
        EXPECT_EQ(q->fieldByName(QStringLiteral("a")).type(), typeOfA);
        EXPECT_EQ(q->fieldByName(QStringLiteral("a")).asString(), QStringLiteral("1.5"));
        EXPECT_EQ(q->fieldByName(QStringLiteral("B")).asString(), QStringLiteral("x"));
    };
    expectColumns("first open", 0, 1, DataType::Float);
    expectColumns("reopened", 0, 1, DataType::Float);
    q->setSql(QStringLiteral("select b, a from shape"));
    expectColumns("other order", 1, 0, DataType::Float);
    tdb->exec(QStringLiteral("alter table shape alter column a type text"));
    expectColumns("column of another type", 1, 0, DataType::String);
    q->setSql(QStringLiteral("select b as c, a from shape"));
    q->open();
    EXPECT_EQ(q->fieldIndex(QStringLiteral("b")), -1);
    EXPECT_EQ(q->fieldIndex(QStringLiteral("C")), 0);
}

// The current row is reported to whoever connects, also once the query was read through with
// nobody listening.
TEST_F(DbFixture, NavigationReportsTheCurrentRowToItsListeners)
{
    auto q = query(QStringLiteral("select id from carcass order by id"));
    q->open();
    for (q->first(); !q->eof(); q->next())
        (void)q->fieldByName(QStringLiteral("id")).asInteger();
    QList<int> rows;
    QObject::connect(q.get(), &Query::currentChanged, q.get(), [&](int row) { rows << row; });
    QSignalSpy spy(q.get(), &Query::currentChanged);
    q->first();
    q->next();
    q->last();
    q->prior();
    EXPECT_TRUE(q->locate(QStringLiteral("id"), 1));
    q->open();
    EXPECT_EQ(rows, (QList<int>{0, 1, 2, 1, 0, 0}));
    EXPECT_EQ(spy.count(), rows.size());
}

TEST_F(DbFixture, ServerErrorsCarryTheServerText)
{
    auto q = query(QStringLiteral("select 1 / 0"));
    try {
        q->open();
        FAIL() << "no error";
    } catch (const DatabaseError &e) {
        // The message is the server's main text alone, without a severity prefix such as "ERROR:".
        EXPECT_EQ(e.message(), QStringLiteral("division by zero"));
        EXPECT_EQ(e.sqlState(), QStringLiteral("22012"));
        EXPECT_FALSE(e.connectionLost());
    }
    // A failed open leaves the query closed, not half open.
    EXPECT_FALSE(q->isActive());
}

TEST_F(DbFixture, ModelShowsRowsAndMovesTheCurrentRow)
{
    auto q = query(QStringLiteral("select id, band, weight from carcass order by id"));
    // The model is attached while the query is still closed, so it has to notice the open that
    // follows.
    QueryModel model(q.get(), {{QStringLiteral("BAND"), QStringLiteral("Banda"), {}},
                               {QStringLiteral("weight"), QStringLiteral("Peso"), QStringLiteral("##,###,##0.0")}});
    q->open();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Peso"));
    // The format's point stands for the decimal separator, which is shown as a comma: 120.5
    // becomes "120,5".
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("120,5"));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("B"));
    model.selectRow(2);
    // Selecting a row in the model moves the query itself, so fields read afterwards belong to the
    // selected row.
    EXPECT_EQ(q->fieldByName(QStringLiteral("id")).asInteger(), 3);
    // The id is not one of the model's columns, so the search goes through the query's fields.
    EXPECT_EQ(model.findRow(QStringLiteral("id"), 2), 1);
    // One decimal place rounds .26 up to 3, and the groups are parted by points.
    EXPECT_EQ(QueryModel::formatNumber(1234567.26, QStringLiteral("##,###,##0.0")), QStringLiteral("1.234.567,3"));
    q->close();
    EXPECT_EQ(model.rowCount(), 0);
}

// Grids show numbers and dates in the session's language: a weight with its display format,
// other numbers as stored (identifiers never grouped), dates as dd/mm/yyyy, time stamps to the
// second in every language.
TEST_F(DbFixture, ModelShowsNumbersAndDatesInTheSessionLanguage)
{
    auto q = query(QStringLiteral("select 1234.5::numeric weight, 98.25::numeric plain, 2403::numeric lot,"
                                  " date '2026-03-07' as day, timestamp '2026-03-07 09:05:59' as at,"
                                  " timestamp '2026-03-07 00:00:00' as midnight"));
    QueryModel model(q.get(), {{QStringLiteral("weight"), {}, QStringLiteral("##,###,##0.0")},
                               {QStringLiteral("plain"), {}, {}},
                               {QStringLiteral("lot"), {}, {}},
                               {QStringLiteral("day"), {}, {}},
                               {QStringLiteral("at"), {}, {}},
                               {QStringLiteral("midnight"), {}, {}}});
    q->open();
    const struct
    {
        int language;
        const char *weight, *plain;
    } cases[] = {{karvo::lang::kPortuguese, "1.234,5", "98,25"},
                 {karvo::lang::kSpanish, "1.234,5", "98,25"},
                 {karvo::lang::kEnglish, "1,234.5", "98.25"}};
    for (const auto &c : cases) {
        model.setFormats(karvo::lang::Formats(c.language));
        const auto cell = [&](int column) { return model.data(model.index(0, column)).toString(); };
        EXPECT_EQ(cell(0), QString::fromUtf8(c.weight)) << c.language;
        EXPECT_EQ(cell(1), QString::fromUtf8(c.plain)) << c.language;
        EXPECT_EQ(cell(2), QStringLiteral("2403")) << c.language;
        EXPECT_EQ(cell(3), QStringLiteral("07/03/2026")) << c.language;
        EXPECT_EQ(cell(4), QStringLiteral("07/03/2026 09:05:59")) << c.language;
        EXPECT_EQ(cell(5), QStringLiteral("07/03/2026 00:00:00")) << c.language;
    }
}

// Refreshing one key of an ordered list must give what reopening the whole list gives.
TEST_F(DbFixture, ReplacedRowsMatchAFullReopen)
{
    tdb->exec(QStringLiteral(
        "create table half (carcass numeric, band text, weighed_at timestamp(0), weight numeric);"
        "insert into half values (10, 'A', '2026-12-15 08:00', 100), (11, 'A', '2026-12-15 08:10', 101),"
        " (12, 'A', '2026-12-15 08:20', 102), (13, 'A', null, 103);"));
    const QString list = QStringLiteral("select carcass, band, weighed_at, weight from half order by weighed_at desc");
    const QString one = QStringLiteral("select carcass, band, weighed_at, weight from half where carcass = :k"
                                       " order by weighed_at desc");
    auto grid = query(list);
    QueryModel model(grid.get(), {{QStringLiteral("band"), QStringLiteral("Banda"), {}},
                                  {QStringLiteral("carcass"), {}, {}}});
    grid->open();
    // The model and a sorting proxy over it, as a grid sorted by a title has, must keep Qt's
    // rules for the rows that come and go.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    sorted.setSortRole(QueryModel::ValueRole);
    sorted.sort(1, Qt::AscendingOrder);
    QAbstractItemModelTester sortedTester(&sorted, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    auto narrow = query(one);
    auto reopened = query(list);
    auto contents = [](Query &q) {
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList row;
            for (int c = 0; c < q.fieldCount(); ++c)
                row << (q.valueAt(r, c).isNull() ? QStringLiteral("null") : q.valueAt(r, c).toString());
            out << row.join(QLatin1Char('|'));
        }
        return out;
    };

    struct Step
    {
        const char *change;
        int key;
    };
    const Step steps[] = {
        {"insert into half values (11, 'B', '2026-12-15 08:30', 99); update half set weight = 200 where carcass = 11", 11},
        {"insert into half values (14, 'A', '2026-12-15 08:15', 104)", 14}, // a new key, between two rows
        {"delete from half where carcass = 12", 12},                          // every row of the key gone
        {"insert into half values (15, 'A', null, 105)", 15},                 // no time: first, as the server sorts it
        {"select 1", 99},                                                     // a key nobody has
        {"update half set weighed_at = '2026-12-15 07:00' where carcass = 11", 11}, // the key's rows move in the order
        {"insert into half values (16, 'A', '2026-12-15 08:15', 106)", 16},  // the same time as a row of another key
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.change);
        tdb->exec(QString::fromUtf8(s.change));
        narrow->close();
        narrow->paramByName(QStringLiteral("k")).setAsInteger(s.key);
        narrow->open();
        grid->moveTo(2);
        // A row of another key, as a view holds it (its selection, its place on the screen).
        int other = 0;
        while (other < model.rowCount() && model.index(other, 1).data(QueryModel::ValueRole).toInt() == s.key)
            ++other;
        ASSERT_LT(other, model.rowCount());
        const QPersistentModelIndex held(model.index(other, 1));
        const QVariant heldCarcass = held.data(QueryModel::ValueRole);
        grid->replaceRows(QStringLiteral("CARCASS"), s.key, *narrow, QStringLiteral("weighed_at"), Qt::DescendingOrder);
        EXPECT_EQ(resets.count(), 0) << "the rows of the key came and went, the others stayed";
        ASSERT_TRUE(held.isValid());
        EXPECT_EQ(held.data(QueryModel::ValueRole), heldCarcass);
        reopened->close();
        reopened->open();
        // Rows with the same time may come in any order from the server: compare as sets,
        // then check the order by time.
        QStringList got = contents(*grid);
        QStringList want = contents(*reopened);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        for (int r = 1; r < grid->recordCount(); ++r) {
            const QVariant before = grid->valueAt(r - 1, 2), after = grid->valueAt(r, 2);
            EXPECT_TRUE(before.isNull() || (!after.isNull() && before.toDateTime() >= after.toDateTime())) << r;
        }
        EXPECT_EQ(model.rowCount(), reopened->recordCount());
        EXPECT_EQ(grid->recNo(), 0);
    }
    EXPECT_EQ(grid->valueAt(0, 3).toDouble(), 105.0);

    auto otherColumns = query(QStringLiteral("select carcass, band, weight from half"));
    otherColumns->open();
    EXPECT_THROW(grid->replaceRows(QStringLiteral("carcass"), 10, *otherColumns, QStringLiteral("weighed_at"),
                                   Qt::DescendingOrder),
                 DatabaseError);
    EXPECT_THROW(grid->replaceRows(QStringLiteral("nope"), 10, *narrow, QStringLiteral("weighed_at"), Qt::DescendingOrder),
                 DatabaseError);
}

// A model with a fetch size gives a view the first rows and more when asked; a row refreshed
// among those shown comes in, one past them waits, and the current row is always shown.
TEST_F(DbFixture, AModelWithAFetchSizeShowsTheRowsAskedFor)
{
    tdb->exec(QStringLiteral("create table half (carcass numeric, weighed_at timestamp(0));"
                             "insert into half select k, timestamp '2026-12-15 08:00' - k * interval '1 minute'"
                             " from generate_series(1, 7) k;"));
    auto grid = query(QStringLiteral("select carcass, weighed_at from half order by weighed_at desc"));
    QueryModel model(grid.get(), {{QStringLiteral("carcass"), {}, {}}});
    model.setFetchSize(3);
    grid->open();
    // (No QAbstractItemModelTester here: it fetches more at every change.)
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    EXPECT_EQ(model.rowCount(), 3);
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 6);

    auto one = query(QStringLiteral("select carcass, weighed_at from half where carcass = :k"));
    const auto refresh = [&](int carcass) {
        one->close();
        one->paramByName(QStringLiteral("k")).setAsInteger(carcass);
        one->open();
        grid->replaceRows(QStringLiteral("carcass"), carcass, *one, QStringLiteral("weighed_at"), Qt::DescendingOrder);
    };
    // A new weighing, newest of all: shown at the top, the rows shown grow by one.
    tdb->exec(QStringLiteral("insert into half values (20, '2026-12-15 09:00')"));
    refresh(20);
    EXPECT_EQ(model.rowCount(), 7);
    ASSERT_EQ(inserted.count(), 2); // the fetch, then the new row
    EXPECT_EQ(inserted.last().at(1).toInt(), 0);
    EXPECT_EQ(model.index(0, 0).data(QueryModel::ValueRole).toInt(), 20);
    // A refresh of a row not shown (the oldest) shows nothing more.
    tdb->exec(QStringLiteral("update half set weighed_at = weighed_at - interval '1 hour' where carcass = 7"));
    refresh(7);
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(grid->recordCount(), 8);
    // The current row moved past the rows shown is shown.
    grid->moveTo(7);
    EXPECT_EQ(model.rowCount(), 8);
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(model.index(7, 0).data(QueryModel::ValueRole).toInt(), 7);
    // Every row shown, a refresh while the model is frozen (as during a registration): once
    // thawed, every row is still shown.
    model.freeze();
    tdb->exec(QStringLiteral("insert into half values (21, '2026-12-15 09:30')"));
    refresh(21);
    model.thaw();
    EXPECT_EQ(model.rowCount(), 9);
    EXPECT_FALSE(model.canFetchMore({}));
}
