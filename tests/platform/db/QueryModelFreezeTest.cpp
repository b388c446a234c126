// A frozen model keeps showing what it showed while its query changes on another thread, and
// shows the query again once thawed.

#include "DbFixture.h"

#include "platform/db/QueryModel.h"

#include <QSignalSpy>
#include <QThread>

using karvo::db::Query;
using karvo::db::QueryModel;

TEST_F(DbFixture, AFrozenModelShowsItsRowsWhileTheQueryChangesOnAnotherThread)
{
    auto q = query(QStringLiteral("select id, band, weight from carcass where id <= :max order by id"));
    q->paramByName(QStringLiteral("max")).setAsInteger(2);
    q->open();
    // The model's columns are numbered by this list, not by the select: band is 0, weight is 1 and
    // id is not shown.
    QueryModel model(q.get(), {{QStringLiteral("band"), {}, {}},
                               {QStringLiteral("weight"), QStringLiteral("Peso"), QStringLiteral("##0.0")}});
    ASSERT_EQ(model.rowCount(), 2);

    model.freeze();
    // The spies are created after freeze(), so the signals of the first open are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy current(&model, &QueryModel::currentRowChanged);
    // Reopening with :max raised from 2 to 3 and renaming the last row's band would show at once
    // in a model that read the live query. The main thread waits for this one to end, so the two
    // never use the query together.
    std::unique_ptr<QThread> other(QThread::create([&] {
        q->close();
        q->paramByName(QStringLiteral("max")).setAsInteger(3);
        q->open();
        q->last();
        q->edit();
        q->fieldByName(QStringLiteral("band")).setAsString(QStringLiteral("C"));
        q->post();
    }));
    other->start();
    ASSERT_TRUE(other->wait(10000));
    QCoreApplication::processEvents(); // the query's signals, queued from the other thread

    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("B"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("98,3"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Peso"));
    EXPECT_EQ(resets.count() + changes.count() + current.count(), 0);
    model.selectRow(0);
    // Rows count from 0, so last() on three rows left the query at 2; a selectRow(0) that got
    // through would give 0.
    EXPECT_EQ(q->recNo(), 2) << "a row chosen in the view while frozen does not move the query";

    model.thaw();
    // One reset stands for all the changes made while frozen.
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("C"));
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 2);
    model.selectRow(0);
    EXPECT_EQ(q->recNo(), 0);
}
