/*
 * Checks that changes made through an open query stay in memory until they are applied, and what
 * is left of them after a commit, a cancel or a failure. The fixture opens a query over carcass
 * with three statements for writing; a test changes rows through it and reads the table back
 * through tdb. applyUpdates() writes the changes, and commitUpdates() then makes the written
 * values the new originals. The rows start as 1:A:120.500 2:B:98.250 3:AB:-, from which the
 * expected strings follow.
 */
#include "DbFixture.h"

#include "platform/db/UpdateSql.h"

#include <functional>

using karvo::db::DatabaseError;
using karvo::db::Query;
using karvo::db::UpdateSql;

namespace {

// Insert, update and delete, in that order. A plain parameter takes the field's present value and
// :OLD_ID the id as it was read, so a row is found even when its id was edited.
const UpdateSql kUpdate{
    QStringLiteral("insert into carcass (id, band, weight, note) values (:id, :band, :weight, :note)"),
    QStringLiteral("update carcass set id = :id, band = :band, weight = :weight, note = :note where id = :OLD_ID"),
    QStringLiteral("delete from carcass where id = :OLD_ID"),
};

} // namespace

class CachedUpdatesTest : public DbFixture
{
protected:
    // After open() the cursor stands on id 1, which is why several tests call edit() without
    // locating a row first.
    std::unique_ptr<Query> cached()
    {
        auto q = query(QStringLiteral("select id, band, weight, note from carcass order by id"));
        q->setCachedUpdates(true);
        q->setUpdateObject(&kUpdate);
        q->open();
        return q;
    }

    // Lists each row as id:band:weight, with - for a null weight. A null band makes the whole
    // joined text null and string_agg leaves it out, so a row without a band does not show here.
    QString table() const
    {
        return tdb->scalar(QStringLiteral(
                               "select string_agg(id || ':' || band || ':' || coalesce(weight::text, '-'), ' ' order by id)"
                               " from carcass"))
            .toString();
    }
};

TEST_F(CachedUpdatesTest, EditInsertDeleteApplyWithOldValues)
{
    const QString before = table();
    auto q = cached();
    q->locate(QStringLiteral("id"), 1);
    q->edit();
    q->fieldByName(QStringLiteral("id")).setAsFloat(10); // the key itself changes: OLD_ID finds the row
    q->fieldByName(QStringLiteral("weight")).setAsFloat(121.75);
    q->post();
    // Posting doesn't move the original: until the updates are committed oldValue() stays 1, the
    // key the update needs.
    EXPECT_EQ(q->fieldByName(QStringLiteral("id")).oldValue().toDouble(), 1.0);

    q->append();
    q->fieldByName(QStringLiteral("id")).setAsFloat(4);
    q->fieldByName(QStringLiteral("band")).setAsString(QStringLiteral("A"));
    q->post();

    q->locate(QStringLiteral("id"), 2);
    q->deleteRecord();
    EXPECT_EQ(q->recordCount(), 3);
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(table(), before) << "nothing is written before the apply";

    q->applyUpdates();
    q->commitUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(table(), QStringLiteral("3:AB:- 4:A:- 10:A:121.750"));

    // After the commit the written values are the row's originals for the next change.
    q->locate(QStringLiteral("id"), 10);
    q->edit();
    q->fieldByName(QStringLiteral("band")).setAsString(QStringLiteral("B"));
    q->post();
    // OLD_ID must be 10 by now; were it still 1, the update would find no row and fail.
    q->applyUpdates();
    q->commitUpdates();
    EXPECT_EQ(table(), QStringLiteral("3:AB:- 4:A:- 10:B:121.750"));
}

TEST_F(CachedUpdatesTest, CancelUpdatesRestoresTheRowsAsRead)
{
    auto q = cached();
    q->edit();
    q->fieldByName(QStringLiteral("band")).setAsString(QStringLiteral("X"));
    q->post();
    q->append();
    q->fieldByName(QStringLiteral("id")).setAsFloat(9);
    q->post();
    // With rows 1, 2, 3 and 9 in view, first() and next() reach id 2, so the cancel has an edit,
    // an insert and a deletion to undo.
    q->first();
    q->next();
    q->deleteRecord();
    q->cancelUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(q->recordCount(), 3);
    q->first();
    EXPECT_EQ(q->fieldByName(QStringLiteral("band")).asString(), QStringLiteral("A"));
}

TEST_F(CachedUpdatesTest, EditWithoutChangeAndCancelLeaveNothingPending)
{
    auto q = cached();
    q->edit();
    // Writing A over A must leave the row unmodified: a post alone does not make a change pending.
    q->fieldByName(QStringLiteral("band")).setAsString(QStringLiteral("A")); // same value
    q->post();
    EXPECT_FALSE(q->updatesPending());
    q->edit();
    q->fieldByName(QStringLiteral("band")).setAsString(QStringLiteral("Z"));
    q->cancel();
    EXPECT_EQ(q->fieldByName(QStringLiteral("band")).asString(), QStringLiteral("A"));
    q->insert();
    q->cancel();
    EXPECT_EQ(q->recordCount(), 3);
    EXPECT_FALSE(q->updatesPending());
}

TEST_F(CachedUpdatesTest, AFailedApplyInsideATransactionLeavesNothingAndKeepsTheCache)
{
    auto q = cached();
    q->edit();
    q->fieldByName(QStringLiteral("weight")).setAsFloat(1);
    q->post();
    q->append();
    q->fieldByName(QStringLiteral("id")).setAsFloat(2); // duplicate key
    q->post();

    db->startTransaction();
    EXPECT_THROW(q->applyUpdates(), DatabaseError);
    // The caller began the transaction and ends it. The rollback leaves nothing of the weight
    // change either, while both changes stay cached.
    db->rollback();
    EXPECT_FALSE(db->inTransaction());
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(table(), QStringLiteral("1:A:120.500 2:B:98.250 3:AB:-"));
}

TEST_F(CachedUpdatesTest, AMissingStatementWritesNothingForThatKindOfChange)
{
    // The update text is left empty, while insert and delete stay. The edit to Q is then passed
    // over without an error and the new row is still written.
    const UpdateSql insertOnly{kUpdate.insertSql, QString(), kUpdate.deleteSql};
    auto q = cached();
    q->setUpdateObject(&insertOnly);
    q->edit();
    q->fieldByName(QStringLiteral("band")).setAsString(QStringLiteral("Q"));
    q->post();
    q->append();
    q->fieldByName(QStringLiteral("id")).setAsFloat(5);
    q->fieldByName(QStringLiteral("band")).setAsString(QStringLiteral("B"));
    q->post();
    q->applyUpdates();
    EXPECT_EQ(table(), QStringLiteral("1:A:120.500 2:B:98.250 3:AB:- 5:B:-"));
}

TEST_F(CachedUpdatesTest, WithoutCachedUpdatesAPostWritesAtOnce)
{
    auto q = cached();
    // Switched off after the open: from here post() and deleteRecord() write by themselves, with
    // no apply.
    q->setCachedUpdates(false);
    q->edit();
    q->fieldByName(QStringLiteral("note")).setAsString(QStringLiteral("now"));
    q->post();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(tdb->scalar(QStringLiteral("select note from carcass where id = 1")).toString(), QStringLiteral("now"));
    q->deleteRecord();
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from carcass")).toInt(), 2);
}

TEST_F(CachedUpdatesTest, EditingAClosedDatasetOrOutsideEditStateFails)
{
    auto q = query(QStringLiteral("select id from carcass"));
    EXPECT_THROW(q->edit(), DatabaseError);
    q->open();
    // The dataset is open but not in edit state, so the setter itself throws, before any post().
    EXPECT_THROW(q->fieldByName(QStringLiteral("id")).setAsFloat(3), DatabaseError);
}

TEST_F(CachedUpdatesTest, AnUpdateThatFindsNoRowIsAnError)
{
    auto q = cached();
    tdb->exec(QStringLiteral("delete from carcass where id = 1")); // another session removes it
    q->edit();
    q->fieldByName(QStringLiteral("band")).setAsString(QStringLiteral("Z"));
    q->post();
    // An update that changes no row throws, so a row lost to another session is noticed, and the
    // change stays pending.
    EXPECT_THROW(q->applyUpdates(), DatabaseError);
    EXPECT_TRUE(q->updatesPending());
}

TEST_F(CachedUpdatesTest, ApplyingDeletionsLeavesOtherChangesPending)
{
    auto q = cached();
    q->append();
    q->fieldByName(QStringLiteral("id")).setAsFloat(7);
    q->post();
    q->locate(QStringLiteral("id"), 2);
    q->deleteRecord();
    // Writes the deletion of id 2 alone; the new row 7 waits for applyUpdates().
    q->applyDeletions();
    EXPECT_EQ(table(), QStringLiteral("1:A:120.500 3:AB:-"));
    EXPECT_TRUE(q->updatesPending());
    q->applyUpdates();
    q->commitUpdates();
    // Counted directly, because row 7 has no band and table() would omit it.
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from carcass where id = 7")).toInt(), 1);
}

// The first change after an open, of each kind, leaves the other rows as they were read, in
// their order, and the current row where that change puts it.
TEST_F(CachedUpdatesTest, TheFirstChangeAfterAnOpenKeepsTheOtherRowsAsRead)
{
    struct Case
    {
        const char *change;
        std::function<void(Query &)> apply;
        QString ids;  // of the visible rows, in order
        int current;
        Query::UpdateStatus status; // of the current row
    };
    const auto setId = [](Query &q, double id) {
        q.fieldByName(QStringLiteral("id")).setAsFloat(id);
        q.post();
    };
    // Inserting at index 1 puts 9 before id 2, giving 1 9 2 3 with the new row current; deleting
    // at index 1 leaves 1 3 and the cursor on id 3.
    const Case cases[] = {
        {"nothing, then commit", [](Query &q) { q.moveTo(1); q.commitUpdates(); }, QStringLiteral("1 2 3"), 1,
         Query::UpdateStatus::Unmodified},
        {"nothing, then cancel", [](Query &q) { q.moveTo(2); q.cancelUpdates(); }, QStringLiteral("1 2 3"), 2,
         Query::UpdateStatus::Unmodified},
        {"delete", [](Query &q) { q.moveTo(1); q.deleteRecord(); }, QStringLiteral("1 3"), 1,
         Query::UpdateStatus::Unmodified},
        {"insert", [&](Query &q) { q.moveTo(1); q.insert(); setId(q, 9); }, QStringLiteral("1 9 2 3"), 1,
         Query::UpdateStatus::Inserted},
        {"append", [&](Query &q) { q.append(); setId(q, 9); }, QStringLiteral("1 2 3 9"), 3,
         Query::UpdateStatus::Inserted},
        {"edit", [&](Query &q) { q.moveTo(1); q.edit(); setId(q, 9); }, QStringLiteral("1 9 3"), 1,
         Query::UpdateStatus::Modified},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        // A fresh query per case makes the change the first after its open; nothing is applied, so
        // the table stays the same for the next case.
        auto q = cached();
        c.apply(*q);
        QStringList ids;
        for (int r = 0; r < q->recordCount(); ++r)
            ids << q->valueAt(r, 0).toString();
        EXPECT_EQ(ids.join(QLatin1Char(' ')), c.ids);
        EXPECT_EQ(q->recNo(), c.current);
        EXPECT_EQ(q->updateStatus(), c.status);
        const karvo::db::Field id = q->fieldByName(QStringLiteral("id"));
        EXPECT_EQ(id.asString(), ids.value(c.current));
        // An inserted row was not read from the table and has no old value; the edited one still
        // has 2.
        EXPECT_EQ(id.oldValue().isNull(), c.status == Query::UpdateStatus::Inserted);
        q->last();
        // The last row is id 3 with band AB, unless 9 was appended: its band was not set and is
        // null.
        const QVariant lastBand = c.ids.endsWith(QLatin1Char('3')) ? QVariant(QStringLiteral("AB")) : QVariant();
        EXPECT_EQ(q->fieldByName(QStringLiteral("band")).value(), lastBand);
        EXPECT_EQ(q->fieldByName(QStringLiteral("band")).oldValue(), lastBand);
    }
}

TEST_F(CachedUpdatesTest, ARowFilterLeavesOutWhatItRefusesAtEveryOpenAndTheRowsItKeepsStayEditable)
{
    auto q = query(QStringLiteral("select id, band, weight, note from carcass order by id"));
    q->setCachedUpdates(true);
    q->setUpdateObject(&kUpdate);
    QList<int> asked;
    // Gets the row's index in the full answer, before any row is dropped. Bands A, B and AB come
    // by, so ids 1 and 3 stay.
    q->setRowFilter([&asked](const Query &answer, int row) {
        asked << row;
        return answer.valueAt(row, answer.fieldIndex(QStringLiteral("band")))
            .toString()
            .contains(QLatin1Char('A'));
    });
    q->open();
    EXPECT_EQ(asked, (QList<int>{0, 1, 2}));
    ASSERT_EQ(q->recordCount(), 2);
    EXPECT_EQ(q->recNo(), 0);
    // Kept rows close up: id 3 was row 2 of the answer and is row 1 here.
    EXPECT_EQ(q->valueAt(1, 0).toInt(), 3);
    q->last();
    EXPECT_EQ(q->fieldByName(QStringLiteral("note")).asString(), QStringLiteral("Ímpar"));
    q->edit();
    q->fieldByName(QStringLiteral("weight")).setAsFloat(77);
    q->post();
    q->applyUpdates();
    q->commitUpdates();
    EXPECT_EQ(table(), QStringLiteral("1:A:120.500 2:B:98.250 3:AB:77.000"));

    // Kept for the next opens; without it every row comes back.
    q->open();
    EXPECT_EQ(q->recordCount(), 2);
    // An empty function removes the filter; the open() after it reads the rows again.
    q->setRowFilter({});
    q->open();
    EXPECT_EQ(q->recordCount(), 3);
    q->setRowFilter([](const Query &, int) { return false; });
    q->open();
    EXPECT_TRUE(q->isEmpty());
    EXPECT_EQ(q->recNo(), -1);
    EXPECT_TRUE(q->eof());
}
